// Saving the organisation's identity, and the changes the settings screen makes to it before a save.
import { transactionEcriture } from '../core/base';
import { ajouterJournalDansTransaction } from '../core/journal';
import type { StructureOrganisation } from './organisation';

export const MESSAGE_IDENTITE_ENREGISTREE = 'Identité et préférences documentaires enregistrées.';
export const MESSAGE_VISUEL_IMPORTE = 'Visuel importé et activé pour vos documents A4.';
export const MESSAGE_VISUEL_RETIRE = 'Visuel retiré : vos documents A4 ne le montrent plus.';
export const MESSAGE_ECHEC_ENREGISTREMENT = "Enregistrement impossible : les paramètres n'ont pas été modifiés.";
export const MESSAGE_NOM_OBLIGATOIRE = "Le nom de l'entreprise est obligatoire.";
export const MESSAGE_RETOUR_MANUSCRIT =
  'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';

/** Image fields of the identity, each applied to documents only while its flag is on. */
export type ChampImage = 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
export type ChampDrapeau = 'afficherLogo' | 'apposerSignature' | 'apposerCachet';

/**
 * Stores the whole identity under `parametres` "structure" with its journal entry, both or neither.
 * Given the currency shown until now and another one is saved, the change of currency is journalled too:
 * stored amounts keep their figures under the new label. Answers false when nothing could be stored;
 * the in-memory identity is the caller's and stays as it is.
 */
export async function enregistrerIdentite(
  structure: StructureOrganisation,
  acteur: string,
  devisePrecedente?: string,
): Promise<boolean> {
  const utilisateur = acteur || 'proprietaire';
  try {
    await transactionEcriture(['parametres', 'journal'], async (tx) => {
      await tx.objectStore('parametres').put({ cle: 'structure', valeur: structure });
      await ajouterJournalDansTransaction(tx, utilisateur, 'MAJ_PARAMETRES', 'structure', structure.nomOrganisme);
      if (devisePrecedente !== undefined && devisePrecedente !== structure.devise) {
        const details = `${devisePrecedente} → ${structure.devise}`;
        await ajouterJournalDansTransaction(tx, utilisateur, 'CHANGEMENT_DEVISE', 'structure', details);
      }
    });
    return true;
  } catch {
    return false;
  }
}

/** An imported image replaces the stored one and is applied at once. */
export function structureAvecVisuel(
  structure: StructureOrganisation,
  image: ChampImage,
  drapeau: ChampDrapeau,
  dataUrl: string,
): StructureOrganisation {
  return { ...structure, [image]: dataUrl, [drapeau]: true };
}

/** A removed image is deleted from the identity and its flag turned off. */
export function structureSansVisuel(structure: StructureOrganisation, image: ChampImage, drapeau: ChampDrapeau): StructureOrganisation {
  const { [image]: _retire, ...reste } = structure;
  return { ...reste, [drapeau]: false };
}

/** Documents leave room for a handwritten signature and stamp; the images stay stored. */
export function structureManuscrite(structure: StructureOrganisation): StructureOrganisation {
  return { ...structure, apposerSignature: false, apposerCachet: false };
}

/** Fields of the identity form: edited as a draft and applied only when the form is saved. */
export type ChampIdentite =
  | 'nomOrganisme'
  | 'paysCode'
  | 'devise'
  | 'mentionsDroite'
  | 'villeSignature'
  | 'signataireFonction'
  | 'signataireNom';
export type ModificationsIdentite = Partial<Pick<StructureOrganisation, ChampIdentite>>;

/** The identity as the form shows it: the applied one with the draft's edits laid over it. */
export function identiteAvecModifications(
  structure: StructureOrganisation,
  modifications: ModificationsIdentite,
): StructureOrganisation {
  return { ...structure, ...modifications };
}

/** Whether the draft differs from the applied identity (an edit typed back to the stored value does not count). */
export function identiteModifiee(structure: StructureOrganisation, modifications: ModificationsIdentite): boolean {
  return Object.entries(modifications).some(([champ, valeur]) => structure[champ as ChampIdentite] !== valeur);
}

/** The message that stops the form's save, or null: the organisation must be named. */
export function verifierIdentite(structure: StructureOrganisation): string | null {
  return structure.nomOrganisme.trim() === '' ? MESSAGE_NOM_OBLIGATOIRE : null;
}

// Saving the organisation's identity, and the changes the settings screen makes to it before a save.
import { transactionEcriture } from '../core/base';
import { ajouterJournalDansTransaction } from '../core/journal';
import type { StructureOrganisation } from './organisation';

export const MESSAGE_IDENTITE_ENREGISTREE = 'Identité et préférences documentaires enregistrées.';
export const MESSAGE_VISUEL_IMPORTE = 'Visuel importé et activé pour vos documents A4.';
export const MESSAGE_IMAGE_ILLISIBLE = 'Impossible de charger ce fichier image.';
export const MESSAGE_RETOUR_MANUSCRIT =
  'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';

/** Image fields of the identity, each applied to documents only while its flag is on. */
export type ChampImage = 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
export type ChampDrapeau = 'afficherLogo' | 'apposerSignature' | 'apposerCachet';

/**
 * Stores the whole identity under `parametres` "structure" with its journal entry, both or neither.
 * Answers false when nothing could be stored; the in-memory identity is the caller's and stays as it is.
 */
export async function enregistrerIdentite(structure: StructureOrganisation, acteur: string): Promise<boolean> {
  try {
    await transactionEcriture(['parametres', 'journal'], async (tx) => {
      await tx.objectStore('parametres').put({ cle: 'structure', valeur: structure });
      await ajouterJournalDansTransaction(tx, acteur || 'proprietaire', 'MAJ_PARAMETRES', 'structure', structure.nomOrganisme);
    });
    return true;
  } catch {
    return false;
  }
}

export type IssueLectureImage = { ok: true; dataUrl: string } | { ok: false; message: string };

/** Reads a chosen file whole as a data: URL ("data:<type>;base64,…"), without resizing it. */
export function lireImageDataUrl(fichier: Blob): Promise<IssueLectureImage> {
  const echec: IssueLectureImage = { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
  return new Promise((resolve) => {
    try {
      const lecteur = new FileReader();
      lecteur.addEventListener('load', () => {
        const resultat = lecteur.result;
        resolve(typeof resultat === 'string' && resultat.startsWith('data:') ? { ok: true, dataUrl: resultat } : echec);
      });
      lecteur.addEventListener('error', () => resolve(echec));
      lecteur.addEventListener('abort', () => resolve(echec));
      lecteur.readAsDataURL(fichier);
    } catch {
      resolve(echec);
    }
  });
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

/** Documents leave room for a handwritten signature and stamp; the images stay stored. */
export function structureManuscrite(structure: StructureOrganisation): StructureOrganisation {
  return { ...structure, apposerSignature: false, apposerCachet: false };
}

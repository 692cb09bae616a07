// One save path for the form and the quick-create dialog: the local record store, or the
// collaborator's mutation function when the page works against the owner's device.
import { nouvelUuid } from '../../core/crypto';
import { enregistrerFiche } from '../../core/fiches';
import { maintenant } from '../../core/horloge';
import type { DefinitionModule, Valeurs } from '../../model/definitions';
import {
  demandeUpsert,
  type IssueEnregistrement,
  type IssueMutation,
  issueEnregistrementCollaborateur,
} from '../formulaire';

export type MutationExterne = (operation: Record<string, unknown>) => Promise<IssueMutation>;

export interface DemandeEnregistrement {
  definition: DefinitionModule;
  /** The record as built by ficheAEnregistrer. */
  fiche: Valeurs;
  /** Version the edit started from; undefined for a new record. */
  baseVersion?: number;
  utilisateur: string;
  formation: boolean;
  mutationExterne?: MutationExterne;
}

/** Saves one record; a storage or network failure comes back as a refusal, never as a thrown error. */
export async function enregistrerDepuisFormulaire(demande: DemandeEnregistrement): Promise<IssueEnregistrement> {
  const { definition, fiche, baseVersion, utilisateur, formation, mutationExterne } = demande;
  try {
    // Training records never leave this device.
    if (!mutationExterne || formation) {
      return { ok: true, record: await enregistrerFiche(definition.table, fiche, utilisateur, formation) };
    }
    const operation = demandeUpsert(definition, fiche, baseVersion, nouvelUuid, maintenant().toISOString());
    // Spread: the client takes any operation object, which an interface type does not convert to.
    const issue = await mutationExterne({ ...operation });
    return issueEnregistrementCollaborateur(issue, operation.record);
  } catch {
    return { ok: false };
  }
}

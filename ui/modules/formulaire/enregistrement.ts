// One save path for the form and the quick-create dialog: the local record store, or the
// collaborator's mutation function when the page works against the owner's device.
import { nouvelUuid } from '../../core/crypto';
import { enregistrerFiche, enregistrerFicheAvecPrecedente } from '../../core/fiches';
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
  /** The record as the edit opened it; undefined for a new record. */
  avant?: Valeurs;
  utilisateur: string;
  formation: boolean;
  mutationExterne?: MutationExterne;
}

/**
 * Saves one record; a storage or network failure comes back as a refusal, never as a thrown error.
 * A save that changed an existing record gives it as it was before (`precedente`), for undo: read
 * in the write's transaction here, the record the edit started from on a collaborator's page (the
 * server refuses the save if another version came in between).
 */
export async function enregistrerDepuisFormulaire(
  demande: DemandeEnregistrement,
): Promise<IssueEnregistrement & { precedente?: Valeurs }> {
  const { definition, fiche, baseVersion, utilisateur, formation, mutationExterne } = demande;
  try {
    // Training records never leave this device.
    if (!mutationExterne || formation) {
      if (fiche.id === undefined) {
        return { ok: true, record: await enregistrerFiche(definition.table, fiche, utilisateur, formation) };
      }
      const { fiche: record, precedente } = await enregistrerFicheAvecPrecedente(definition.table, fiche, utilisateur, formation);
      return { ok: true, record, precedente };
    }
    const operation = demandeUpsert(definition, fiche, baseVersion, nouvelUuid, maintenant().toISOString());
    // Spread: the client takes any operation object, which an interface type does not convert to.
    const issue = issueEnregistrementCollaborateur(await mutationExterne({ ...operation }), operation.record);
    return issue.ok && demande.avant ? { ...issue, precedente: demande.avant } : issue;
  } catch {
    return { ok: false };
  }
}

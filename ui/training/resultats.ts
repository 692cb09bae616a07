// Reading and writing the learner's results in the `formation` store, and counting practice records.
import { identiteApplication } from '../core/identite';
import { lireTout, ouvrirBase, transactionEcriture } from '../core/base';
import { aujourdhui } from '../core/dates';
import { maintenant } from '../core/horloge';
import type { DefinitionModule } from '../model/definitions';
import { idResultat, type IssueNotation, noterEvaluation, questionsEvaluation, type ResultatFormation } from './evaluation';

const STORE = 'formation';

/** Every result of this learner (by full name, so accounts sharing a name share results). */
export async function lireResultats(apprenant: string): Promise<ResultatFormation[]> {
  const db = await ouvrirBase();
  return db.getAllFromIndex(STORE, 'apprenant_id', apprenant);
}

/**
 * Grades an attempt and, when complete, writes the result in the same transaction that read the
 * previous one, so two quick submissions cannot lose the best note.
 */
export async function passerEvaluation(
  apprenant: string,
  module: DefinitionModule,
  reponses: readonly (number | null | undefined)[],
): Promise<IssueNotation> {
  const questions = questionsEvaluation(module);
  const ctx = {
    apprenant,
    module,
    prefixeProduit: identiteApplication.prefixeProduit,
    jour: aujourdhui(),
    instant: maintenant(),
  };
  return transactionEcriture([STORE], async (tx) => {
    const store = tx.objectStore(STORE);
    const precedent = (await store.get(idResultat(apprenant, module.id))) as ResultatFormation | undefined;
    const issue = noterEvaluation(questions, reponses, precedent, ctx);
    if (issue.ok) await store.put(issue.resultat);
    return issue;
  });
}

/** Number of practice (training-mode) records in each module's store, by module id. */
export async function compterFichesFormation(modules: readonly DefinitionModule[]): Promise<Record<string, number>> {
  const comptes: Record<string, number> = {};
  for (const m of modules) {
    const fiches = await lireTout<Record<string, unknown>>(m.table);
    comptes[m.id] = fiches.filter((f) => f.est_formation === true).length;
  }
  return comptes;
}

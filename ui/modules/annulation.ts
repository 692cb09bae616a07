// Undo in the module screen: on this device through the record store, on a collaborator's page as
// ordinary operations sent to the owner's device; and the messages that say what happened.
import { type Annulation, annulerLocalement, fichesChangees, idsAnnulation } from '../core/annulation';
import type { Valeurs } from '../model/definitions';
import { libelleEnregistrement } from './liste';

/** How long the message bar offers "Annuler" after an action. */
export const DUREE_ANNULATION_MS = 10_000;

export const MESSAGE_ANNULATION_REFUSEE = "Annulation refusée par l'appareil maître.";

export function messageAnnulee(a: Annulation): string {
  const n = idsAnnulation(a).length;
  if (a.type === 'suppression') return `Suppression annulée : ${n} fiche(s) restaurée(s).`;
  if (a.type === 'import') return `Import annulé : ${n} fiche(s) retirée(s).`;
  return `Modification annulée : « ${libelleEnregistrement(a.avant)} » est revenue à sa version précédente.`;
}

/** Nothing was undone because these records changed since the action. */
export function messageChangees(a: Annulation, changees: readonly string[]): string {
  const suite = "Rien n'a été modifié.";
  if (changees.length > 1) {
    return `Annulation impossible : ${changees.length} fiches ont changé depuis (modifiées, supprimées ou recréées ailleurs). ${suite}`;
  }
  const fiches = a.type === 'modification' ? [a.avant] : a.fiches;
  const fiche = fiches.find((f) => String(f.id) === changees[0]);
  const nom = fiche ? `« ${libelleEnregistrement(fiche)} »` : 'cette fiche';
  return `Annulation impossible : ${nom} a changé depuis (modifiée, supprimée ou recréée ailleurs). ${suite}`;
}

/** An operation for the owner's device, as the module screen's external mutation function takes it. */
export type OperationAnnulation = {
  type: 'upsert' | 'delete';
  table: string;
  record?: Valeurs;
  id?: string;
  base_version?: number;
};

/**
 * The ordinary operations that undo `a` on the owner's device. Each upsert carries a new op_uuid:
 * the server and the owner's store take an op_uuid already applied for a replay and change nothing.
 * A deleted record comes back as an upsert with base version 0, which the server refuses (409) when
 * a record with that id exists again; an edit's previous content goes with the edit's version as
 * base, refused when the record was written since. Fields the edit added are sent empty (null), as
 * the owner's store keeps any field an upsert leaves out.
 */
export function operationsAnnulation(a: Annulation, nouvelUuid: () => string, instant: string): OperationAnnulation[] {
  if (a.type === 'import') return a.fiches.map((f) => ({ type: 'delete', table: a.table, id: String(f.id) }));
  if (a.type === 'suppression') {
    return a.fiches.map((f) => ({ type: 'upsert', table: a.table, record: { ...f, op_uuid: nouvelUuid() }, base_version: 0 }));
  }
  const version = Number(a.apres.version_enregistrement) || 0;
  const videes = Object.fromEntries(Object.keys(a.apres).filter((cle) => !(cle in a.avant)).map((cle) => [cle, null]));
  const record: Valeurs = {
    ...videes,
    ...a.avant,
    op_uuid: nouvelUuid(),
    version_enregistrement: version + 1,
    modifie_le: instant,
  };
  return [{ type: 'upsert', table: a.table, record, base_version: version }];
}

/** What the external mutation function answers, as far as undo reads it. */
interface IssueOperation {
  ok?: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  message?: string;
}

/**
 * Undoes `a` from a collaborator's page: checked first against the latest copy of the owner's store
 * (`actuelles`), then sent operation by operation; the first refusal stops (operations already
 * accepted stay done). An operation queued while offline counts as sent.
 */
export async function annulerParLeReseau(
  a: Annulation,
  actuelles: readonly Valeurs[],
  mutation: (op: OperationAnnulation) => Promise<IssueOperation>,
  nouvelUuid: () => string,
  instant: string,
): Promise<string> {
  const changees = fichesChangees(a, new Map(actuelles.map((f) => [String(f.id), f])));
  if (changees.length > 0) return messageChangees(a, changees);
  for (const op of operationsAnnulation(a, nouvelUuid, instant)) {
    const issue = await mutation(op);
    if (issue.conflit) return messageChangees(a, [String(op.id ?? op.record?.id)]);
    if (!issue.ok && !issue.horsLigne) return issue.message || MESSAGE_ANNULATION_REFUSEE;
  }
  return messageAnnulee(a);
}

/** Undoes `a` on this device's store. */
export async function annulerIci(a: Annulation, utilisateur: string, formation: boolean): Promise<string> {
  const resultat = await annulerLocalement(a, utilisateur, formation);
  return resultat.ok ? messageAnnulee(a) : messageChangees(a, resultat.changees);
}

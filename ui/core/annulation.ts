// Undoing the last deletion, import or edit of a record: the state before it put back exactly, with
// its own journal entry in the same transaction, and nothing done when the records changed since.
import type { Valeurs } from '../model/definitions';
import { dernierJournalBrut, transactionEcriture } from './base';
import { nouvelUuid } from './crypto';
import {
  ecrireTombstonesDans,
  type FicheModule,
  fusionnerListeTombstones,
  lireTombstonesDans,
  type SuppressionFaite,
  type Tombstone,
} from './fiches';
import { maintenant } from './horloge';
import { ajouterJournalDansTransaction } from './journal';

/** An action that can be undone, with what undoing it needs. */
export type Annulation =
  | ({ type: 'suppression' } & SuppressionFaite)
  /** The records an import created, as created. */
  | { type: 'import'; table: string; fiches: Valeurs[] }
  /** A record before and after a save that changed it. */
  | { type: 'modification'; table: string; avant: Valeurs; apres: Valeurs };

export const ACTION_ANNULATION = 'ANNULATION_ACTION';

export type ResultatAnnulation = { ok: true; nombre: number } | { ok: false; changees: string[] };

export function idsAnnulation(a: Annulation): string[] {
  if (a.type === 'modification') return [String(a.apres.id)];
  return a.fiches.map((f) => String(f.id));
}

/**
 * Ids of the records that changed since the action, given the records as they are now (by id): a
 * deleted record that exists again, an imported or edited one that is gone or was written since
 * (another `op_uuid`). Undoing over any of them would lose someone's change.
 */
export function fichesChangees(a: Annulation, actuelles: ReadonlyMap<string, Valeurs | undefined>): string[] {
  if (a.type === 'suppression') return idsAnnulation(a).filter((id) => actuelles.get(id) !== undefined);
  const ecrites = a.type === 'import' ? a.fiches : [a.apres];
  return ecrites.filter((f) => actuelles.get(String(f.id))?.op_uuid !== f.op_uuid).map((f) => String(f.id));
}

/**
 * The previous content of an edited record as its next version: the fields exactly as they were
 * (a field the edit added is gone), the envelope carrying on from the record as it is now.
 */
export function versionRetablie(avant: Valeurs, actuelle: Valeurs, opUuid: string, instant: string): FicheModule {
  return {
    ...avant,
    id: String(actuelle.id),
    op_uuid: opUuid,
    version_enregistrement: (Number(actuelle.version_enregistrement) || 0) + 1,
    cree_le: String(actuelle.cree_le ?? avant.cree_le ?? instant),
    modifie_le: instant,
    est_exemple: avant.est_exemple === true,
    est_formation: actuelle.est_formation === true,
  };
}

function detailsJournal(a: Annulation, fiches: readonly FicheModule[]): { cible: string; details: string } {
  if (a.type === 'modification') {
    return { cible: `${a.table}:${a.apres.id}`, details: `modification;version=${fiches[0].version_enregistrement}` };
  }
  return { cible: a.table, details: `${a.type};nb=${idsAnnulation(a).length}` };
}

const memeTombstone = (a: Tombstone | undefined, b: Tombstone) =>
  a !== undefined && a.deleted_at === b.deleted_at && a.deleted_by === b.deleted_by;

/**
 * Undoes the action on this device's store, in one transaction with its journal entry (none in
 * training mode, whose writes are not journalled): deleted records come back as they were stored
 * and their tombstones go (an older tombstone they replaced comes back); imported records are
 * deleted; an edited record gets its previous content as a new version. Nothing is written when a record changed since, nor when a deletion's tombstone did.
 */
export function annulerLocalement(a: Annulation, utilisateur: string, formation: boolean): Promise<ResultatAnnulation> {
  const instant = maintenant().toISOString();
  const ids = idsAnnulation(a);
  return transactionEcriture([a.table, 'journal', 'meta'], async (tx) => {
    const store = tx.objectStore(a.table);
    const [lues, tombstones, dernierLu] = await Promise.all([
      Promise.all(ids.map((id) => store.get(id) as Promise<FicheModule | undefined>)),
      lireTombstonesDans(tx),
      formation ? undefined : dernierJournalBrut(tx),
    ]);
    const actuelles = new Map(ids.map((id, i) => [id, lues[i]]));
    const changees = fichesChangees(a, actuelles);
    if (a.type === 'suppression') {
      const parCle = new Map(tombstones.map((t) => [`${t?.table}|${t?.id}`, t]));
      for (const t of a.tombstones) {
        if (!memeTombstone(parCle.get(`${t.table}|${t.id}`), t) && !changees.includes(t.id)) changees.push(t.id);
      }
    }
    if (changees.length > 0) return { ok: false, changees };

    // Each request gets a handler at once: if one fails, the others are rejected by the abort.
    const ecritures: Promise<unknown>[] = [];
    const ecrire = (requete: Promise<unknown>) => {
      requete.catch(() => {});
      ecritures.push(requete);
    };
    let ecrites: FicheModule[] = [];
    if (a.type === 'suppression') {
      ecrites = a.fiches;
      for (const f of a.fiches) ecrire(store.put(f));
      const leurs = new Set(a.tombstones.map((t) => t.id));
      const restants = tombstones.filter((t) => !(t?.table === a.table && leurs.has(t?.id)));
      ecrire(ecrireTombstonesDans(tx, fusionnerListeTombstones(restants, a.remplacees)));
    } else if (a.type === 'import') {
      // No tombstones: the records were new and are offered for undo only while the module screen
      // shows them, so they reached no package; the LAN server takes the next whole snapshot.
      for (const id of ids) ecrire(store.delete(id));
    } else {
      ecrites = [versionRetablie(a.avant, lues[0]!, nouvelUuid(), instant)];
      ecrire(store.put(ecrites[0]));
    }
    if (!formation) {
      const { cible, details } = detailsJournal(a, ecrites);
      ecrire(ajouterJournalDansTransaction(tx, utilisateur, ACTION_ANNULATION, cible, details, Promise.resolve(dernierLu)));
    }
    await Promise.all(ecritures);
    return { ok: true, nombre: ids.length };
  });
}

// The one path by which module records are written and deleted: envelope, versions,
// replayed operations, tombstones for travelling deletions, example data.
import { appliquerCalculs, MODULES, moduleParTable, type Valeurs } from '../model/definitions';
import {
  dernierJournalBrut,
  ecrire,
  lire,
  lireTout,
  supprimer,
  supprimerPlusieurs,
  type TransactionEcriture,
  transactionEcriture,
  validerSansAttendre,
} from './base';
import { nouvelUuid } from './crypto';
import { maintenant } from './horloge';
import {
  ajouterJournal,
  ajouterJournalDansTransaction,
  dernierJournalRetenu,
  type EntreeJournalStockee,
  entreeSuivante,
  memeEntreeJournal,
  retenirDernierJournal,
} from './journal';

export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
}

/** A module record: the module's own fields plus the envelope. */
export interface FicheModule extends Valeurs {
  id: string;
  cree_le: string;
  modifie_le: string;
  version_enregistrement: number;
  op_uuid: string;
  est_exemple: boolean;
  est_formation: boolean;
}

export const CLE_TOMBSTONES = 'tombstones_sync';
export const MAX_TOMBSTONES = 2000;
/** op_uuids of the collaborators' operations applied here, oldest first, the last 5,000 kept. */
export const CLE_OPERATIONS_APPLIQUEES = 'operations_wifi_appliquees';
export const MAX_OPERATIONS_APPLIQUEES = 5000;
/** Raised by writes that leave no journal entry (sync package imports), so that they are seen as changes. */
export const CLE_MARQUE_DONNEES = 'marque_donnees';

/** An operation a collaborator made, as the LAN server relays it. */
export type OperationRelayee =
  | { op_uuid: string; type: 'upsert'; table: string; record: Valeurs }
  | { op_uuid: string; type: 'delete'; table: string; id: string };

function verifierTable(table: string): void {
  if (!moduleParTable(table)) throw new Error(`Table inconnue : ${table}`);
}

const estAbsent = (valeur: unknown) => valeur === undefined || valeur === null || valeur === '';

function texteOuNouveau(valeur: unknown): string {
  return estAbsent(valeur) ? nouvelUuid() : String(valeur);
}

function cleTombstone(t: Tombstone): string {
  return `${t.table}|${t.id}`;
}

function listeTombstones(enregistrement: unknown): Tombstone[] {
  const valeur = (enregistrement as { valeur?: unknown } | undefined)?.valeur;
  return Array.isArray(valeur) ? valeur : [];
}

/** Merges `recues` into `liste` by key: replaced in place or appended; the last 2,000 kept. */
export function fusionnerListeTombstones(liste: readonly Tombstone[], recues: readonly Tombstone[]): Tombstone[] {
  const parCle = new Map<string, Tombstone>();
  // Map.set on an existing key keeps its position: that is the replacement in place.
  for (const t of [...liste, ...recues]) {
    if (t && typeof t === 'object') parCle.set(cleTombstone(t), t);
  }
  return [...parCle.values()].slice(-MAX_TOMBSTONES);
}

export async function lireTombstonesDans(tx: TransactionEcriture): Promise<Tombstone[]> {
  return listeTombstones(await tx.objectStore('meta').get(CLE_TOMBSTONES));
}

export async function ecrireTombstonesDans(tx: TransactionEcriture, liste: Tombstone[]): Promise<void> {
  await tx.objectStore('meta').put({ cle: CLE_TOMBSTONES, valeur: liste });
}

/**
 * Writes one record: id and op_uuid kept from the values or new; a replayed op_uuid changes
 * nothing; version and cree_le always come from the stored record. Outside training mode the
 * record's tombstone is removed and a journal entry appended, in the same transaction.
 */
export async function enregistrerFiche(
  table: string,
  valeurs: Valeurs,
  utilisateur: string,
  formation = false,
): Promise<FicheModule> {
  const [fiche] = await enregistrerFiches(table, [valeurs], utilisateur, formation);
  return fiche;
}

interface Demande {
  valeurs: Valeurs;
  id: string;
  opUuid: string;
}

// Thrown inside the transaction of a write that chained its journal entry to the remembered last
// entry when the stored one differs: the transaction aborts and the write runs again, reading first.
class JournalDejaAvance extends Error {}

/**
 * Writes several records as `enregistrerFiche` writes each, journal entry included, in one
 * transaction: all or none are written. Records that are all new, with the journal's last entry
 * known from this page's last commit, are written with no read awaited first: the read of the
 * last entry is issued with the writes and checked against it. Otherwise every read is requested
 * at once, then the writes. Either way the journal entries are chained in memory, so a batch costs
 * one or two round trips to the storage and one durable commit.
 */
export async function enregistrerFiches(
  table: string,
  liste: readonly Valeurs[],
  utilisateur: string,
  formation = false,
): Promise<FicheModule[]> {
  verifierTable(table);
  const instant = maintenant().toISOString();
  const demandes: Demande[] = liste.map((valeurs) => ({
    valeurs,
    id: texteOuNouveau(valeurs.id),
    opUuid: texteOuNouveau(valeurs.op_uuid),
  }));
  // A record without id gets a new one, which nothing stored can hold, nor any tombstone.
  const nouvelles = demandes.every((d) => estAbsent(d.valeurs.id));
  const retenu = formation ? null : dernierJournalRetenu();
  if (nouvelles && retenu) {
    try {
      // Nothing here touches the tombstones: 'meta' stays out of the scope.
      return await transactionEcriture([table, 'journal'], async (tx) => {
        // Issued before the writes, so it sees the journal as it was before them.
        const dernierLu = dernierJournalBrut(tx);
        dernierLu.catch(() => {});
        const { fiches, ecritures } = ecrireDemandes(tx, table, demandes, [], retenu.entree, utilisateur, formation, instant);
        if (!memeEntreeJournal(await dernierLu, retenu.entree)) throw new JournalDejaAvance();
        validerSansAttendre(tx);
        await Promise.all(ecritures);
        return fiches;
      });
    } catch (erreur) {
      if (!(erreur instanceof JournalDejaAvance)) throw erreur;
    }
  }
  return (await ecrireApresLecture(table, demandes, utilisateur, formation, instant, nouvelles))!.fiches;
}

/**
 * `enregistrerFiche`, also giving the record as stored just before the write (undefined when the
 * write created it), read in the same transaction: what an undo of this save restores.
 */
export async function enregistrerFicheAvecPrecedente(
  table: string,
  valeurs: Valeurs,
  utilisateur: string,
  formation = false,
): Promise<{ fiche: FicheModule; precedente?: FicheModule }> {
  verifierTable(table);
  const demande: Demande = { valeurs, id: texteOuNouveau(valeurs.id), opUuid: texteOuNouveau(valeurs.op_uuid) };
  const instant = maintenant().toISOString();
  const ecrit = await ecrireApresLecture(table, [demande], utilisateur, formation, instant, estAbsent(valeurs.id));
  return { fiche: ecrit!.fiches[0], precedente: ecrit!.lus[0] };
}

// Reads what the writes depend on, then writes, in one transaction; gives the records written and
// those read before. With `opRelayee`, an operation id already in the applied list writes nothing
// (null); otherwise it joins the list.
function ecrireApresLecture(
  table: string,
  demandes: readonly Demande[],
  utilisateur: string,
  formation: boolean,
  instant: string,
  nouvelles: boolean,
  opRelayee?: string,
): Promise<{ fiches: FicheModule[]; lus: (FicheModule | undefined)[] } | null> {
  return transactionEcriture([table, 'journal', 'meta'], async (tx) => {
    const store = tx.objectStore(table);
    const [lus, tombstones, dernierLu, appliquees] = await Promise.all([
      Promise.all(
        demandes.map((d) => (estAbsent(d.valeurs.id) ? undefined : (store.get(d.id) as Promise<FicheModule | undefined>))),
      ),
      formation || nouvelles ? undefined : lireTombstonesDans(tx),
      formation ? undefined : dernierJournalBrut(tx),
      opRelayee === undefined ? undefined : lireAppliqueesDans(tx),
    ]);
    if (opRelayee !== undefined && appliquees?.includes(opRelayee)) return null;
    const { fiches, ecritures, ecrites } = ecrireDemandes(tx, table, demandes, lus, dernierLu, utilisateur, formation, instant);
    if (tombstones) {
      const restants = tombstones.filter((t) => !(t?.table === table && ecrites.has(t?.id)));
      if (restants.length !== tombstones.length) enAttente(ecritures, ecrireTombstonesDans(tx, restants));
    }
    if (opRelayee !== undefined && appliquees) enAttente(ecritures, ecrireAppliqueesDans(tx, appliquees, opRelayee));
    validerSansAttendre(tx);
    await Promise.all(ecritures);
    return { fiches, lus };
  });
}

async function lireAppliqueesDans(tx: TransactionEcriture): Promise<string[]> {
  const valeur = ((await tx.objectStore('meta').get(CLE_OPERATIONS_APPLIQUEES)) as { valeur?: unknown } | undefined)?.valeur;
  return Array.isArray(valeur) ? valeur : [];
}

function ecrireAppliqueesDans(tx: TransactionEcriture, liste: readonly string[], op: string): Promise<unknown> {
  const valeur = [...liste, op].slice(-MAX_OPERATIONS_APPLIQUEES);
  return tx.objectStore('meta').put({ cle: CLE_OPERATIONS_APPLIQUEES, valeur });
}

/**
 * Applies a collaborator's operation at most once, whatever the server hands again: its op_uuid
 * joins the applied list in the transaction of the write. The write itself is `enregistrerFiche`'s
 * or `supprimerFiches`'s. False when it had been applied already.
 */
export async function appliquerOperationRelayee(op: OperationRelayee, utilisateur: string): Promise<boolean> {
  if (op.type === 'delete') return (await supprimerDans(op.table, [op.id], utilisateur, op.op_uuid)) !== null;
  verifierTable(op.table);
  const demande: Demande = { valeurs: op.record, id: texteOuNouveau(op.record.id), opUuid: op.op_uuid };
  const instant = maintenant().toISOString();
  return (await ecrireApresLecture(op.table, [demande], utilisateur, false, instant, false, op.op_uuid)) !== null;
}

/** Notes a change of the records that writes no journal entry. */
export function marquerDonneesModifiees(): Promise<void> {
  return transactionEcriture(['meta'], async (tx) => {
    const avant = ((await tx.objectStore('meta').get(CLE_MARQUE_DONNEES)) as { valeur?: unknown } | undefined)?.valeur;
    await tx.objectStore('meta').put({ cle: CLE_MARQUE_DONNEES, valeur: (typeof avant === 'number' ? avant : 0) + 1 });
  });
}

// Adds a request the caller awaits with the others; settled on abort if a later request throws,
// so it gets a handler at once.
function enAttente(ecritures: Promise<unknown>[], requete: Promise<unknown>): void {
  requete.catch(() => {});
  ecritures.push(requete);
}

// Issues the writes of `demandes` in `tx` (records and, outside training mode, journal entries
// chained from `dernierLu`), given the stored records `lus`; nothing is awaited. The last entry
// written is remembered once `tx` commits.
function ecrireDemandes(
  tx: TransactionEcriture,
  table: string,
  demandes: readonly Demande[],
  lus: readonly (FicheModule | undefined)[],
  dernierLu: Record<string, unknown> | undefined,
  utilisateur: string,
  formation: boolean,
  instant: string,
): { fiches: FicheModule[]; ecritures: Promise<unknown>[]; ecrites: Map<string, FicheModule> } {
  const store = tx.objectStore(table);
  let dernier: Record<string, unknown> | EntreeJournalStockee | undefined = dernierLu;
  const ecrites = new Map<string, FicheModule>();
  const ecritures: Promise<unknown>[] = [];
  const ecrire = (requete: Promise<unknown>) => enAttente(ecritures, requete);
  const fiches = demandes.map(({ valeurs, id, opUuid }, i) => {
    // A record written earlier in this batch is the stored one for a later write of its id.
    const stocke = ecrites.get(id) ?? lus[i];
    if (stocke && stocke.op_uuid === opUuid) return stocke;
    const fiche: FicheModule = {
      ...stocke,
      ...valeurs,
      id,
      op_uuid: opUuid,
      version_enregistrement: (stocke ? Number(stocke.version_enregistrement) || 0 : 0) + 1,
      cree_le: stocke?.cree_le ?? instant,
      modifie_le: instant,
      est_exemple: (valeurs.est_exemple ?? stocke?.est_exemple) === true,
      est_formation: formation,
    };
    ecrire(store.put(fiche));
    ecrites.set(id, fiche);
    if (!formation) {
      const action = stocke ? 'MODIFICATION' : 'CREATION';
      const details = `version=${fiche.version_enregistrement}`;
      dernier = entreeSuivante(dernier, utilisateur, action, `${table}:${id}`, details);
      ecrire(tx.objectStore('journal').add(dernier));
    }
    return fiche;
  });
  if (!formation) retenirDernierJournal(tx, dernier);
  return { fiches, ecritures, ecrites };
}

/**
 * Deletes the ids (missing ones ignored), tombstones each, one journal entry under `action`;
 * returns ids.length.
 */
export async function supprimerFiches(
  table: string,
  ids: readonly string[],
  utilisateur: string,
  action = 'SUPPRESSION_GROUPEE',
): Promise<number> {
  if (ids.length === 0) return 0;
  return (await supprimerDans(table, ids, utilisateur, undefined, action))?.nombre ?? 0;
}

/** What a deletion changed, read in its transaction: enough to put everything back as it was. */
export interface SuppressionFaite {
  table: string;
  /** The records deleted, as they were stored (ids that did not exist are left out). */
  fiches: FicheModule[];
  /** The tombstones the deletion wrote. */
  tombstones: Tombstone[];
  /** Tombstones of these ids that the deletion replaced (a record added back by a sync package). */
  remplacees: Tombstone[];
}

/** `supprimerFiches`, also giving what the deletion changed. */
export async function supprimerFichesAnnulables(
  table: string,
  ids: readonly string[],
  utilisateur: string,
  action = 'SUPPRESSION_GROUPEE',
): Promise<SuppressionFaite> {
  const faite = await supprimerDans(table, ids, utilisateur, undefined, action, true);
  return faite!.suppression!;
}

// `supprimerFiches`; with `opRelayee`, null when that operation was applied already. With `garder`,
// the records are read before they go.
async function supprimerDans(
  table: string,
  ids: readonly string[],
  utilisateur: string,
  opRelayee?: string,
  action = 'SUPPRESSION_GROUPEE',
  garder = false,
): Promise<{ nombre: number; suppression?: SuppressionFaite } | null> {
  verifierTable(table);
  const instant = maintenant().toISOString();
  const nouvelles = ids.map((id) => ({ table, id, deleted_at: instant, deleted_by: utilisateur }));
  return transactionEcriture([table, 'journal', 'meta'], async (tx) => {
    const ecritures: Promise<unknown>[] = [];
    if (opRelayee !== undefined) {
      const appliquees = await lireAppliqueesDans(tx);
      if (appliquees.includes(opRelayee)) return null;
      enAttente(ecritures, ecrireAppliqueesDans(tx, appliquees, opRelayee));
    }
    // Requested before the deletions, so they see the records as they were.
    const lues = garder ? ids.map((id) => tx.objectStore(table).get(id) as Promise<FicheModule | undefined>) : [];
    for (const lue of lues) lue.catch(() => {});
    // Deletions and both reads at once; the writes that need the reads once they are back.
    for (const id of ids) enAttente(ecritures, tx.objectStore(table).delete(id));
    const dernierLu = dernierJournalBrut(tx);
    dernierLu.catch(() => {});
    const tombstones = await lireTombstonesDans(tx);
    enAttente(ecritures, ecrireTombstonesDans(tx, fusionnerListeTombstones(tombstones, nouvelles)));
    enAttente(ecritures, ajouterJournalDansTransaction(tx, utilisateur, action, table, `nb=${ids.length}`, dernierLu));
    await Promise.all(ecritures);
    if (!garder) return { nombre: ids.length };
    const demandes = new Set(ids);
    const suppression: SuppressionFaite = {
      table,
      fiches: (await Promise.all(lues)).filter((f): f is FicheModule => f !== undefined),
      tombstones: nouvelles,
      remplacees: tombstones.filter((t) => t?.table === table && demandes.has(t?.id)),
    };
    return { nombre: ids.length, suppression };
  });
}

export async function lireTombstones(): Promise<Tombstone[]> {
  return listeTombstones(await lire('meta', CLE_TOMBSTONES));
}

/** Merges received tombstones, whatever store they name, and returns the stored list. */
export function fusionnerTombstones(liste: readonly Tombstone[]): Promise<Tombstone[]> {
  return transactionEcriture(['meta'], async (tx) => {
    const resultat = fusionnerListeTombstones(await lireTombstonesDans(tx), liste);
    await ecrireTombstonesDans(tx, resultat);
    return resultat;
  });
}

/** Deletes the local records that received tombstones name; returns how many existed. */
export async function appliquerTombstones(liste: readonly Tombstone[], utilisateur: string): Promise<number> {
  if (!Array.isArray(liste) || liste.length === 0) return 0;
  let supprimees = 0;
  for (const t of liste) {
    if (!t || !moduleParTable(t.table) || typeof t.id !== 'string' || t.id === '') continue;
    if ((await lire(t.table, t.id)) !== undefined) {
      await supprimer(t.table, t.id);
      supprimees++;
    }
  }
  await fusionnerTombstones(liste);
  if (supprimees > 0) await ajouterJournal(utilisateur, 'SYNC_TOMBSTONES', 'sync_locale', `nb=${supprimees}`);
  return supprimees;
}

/** Writes the example rows of every module that are not already there; returns how many. */
export async function genererExemples(utilisateur: string): Promise<number> {
  const instant = maintenant().toISOString();
  let nombre = 0;
  for (const def of MODULES) {
    for (const [i, ligne] of def.exemples.entries()) {
      const id = `ex-${def.id}-${i + 1}`;
      if ((await lire(def.table, id)) !== undefined) continue;
      const fiche: FicheModule = {
        ...appliquerCalculs(def, { ...ligne }),
        id,
        op_uuid: `op-${id}`,
        version_enregistrement: 1,
        cree_le: instant,
        modifie_le: instant,
        est_exemple: true,
        est_formation: false,
      };
      await ecrire(def.table, fiche);
      nombre++;
    }
  }
  await ajouterJournal(utilisateur, 'GENERATION_EXEMPLES', 'tous_modules', `nb=${nombre}`);
  return nombre;
}

/** Deletes the records still flagged as examples (edited ones are not); no tombstones. */
export async function effacerExemples(utilisateur: string): Promise<number> {
  let nombre = 0;
  for (const def of MODULES) {
    const fiches = await lireTout<FicheModule>(def.table);
    const ids = fiches.filter((f) => f.est_exemple === true).map((f) => f.id);
    await supprimerPlusieurs(def.table, ids);
    nombre += ids.length;
  }
  await ajouterJournal(utilisateur, 'EFFACEMENT_EXEMPLES', 'tous_modules', `nb=${nombre}`);
  return nombre;
}

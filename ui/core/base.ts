// The UI's one local database: schema, the cached handle and the store operations.
import { type IDBPDatabase, type IDBPTransaction, wrap } from 'idb';
import { type DefinitionModule, MODULES } from '../model/definitions';
import { nomBaseDeDonnees } from './identite';

const VERSION_BASE = 1;

/** Journal index over [horodatage, seq]: the chain order, ties kept in append order. */
export const INDEX_ORDRE_JOURNAL = 'horodatage_seq';

interface DefinitionStore {
  readonly nom: string;
  readonly cle: string;
  readonly index: readonly string[];
}

/** Key list of a module store: the primary key first, then its indexes, without empties or repeats. */
export function clesStoreModule(def: Pick<DefinitionModule, 'colonnes'>): string[] {
  const cles = ['id', 'cree_le', 'est_exemple', 'est_formation', ...def.colonnes.slice(0, 4)];
  return cles.filter((cle, i) => cle !== '' && cles.indexOf(cle) === i);
}

/** Every store of the database, fixed stores first, then one per module in menu order. */
function schemaBase(): DefinitionStore[] {
  const fixes: DefinitionStore[] = [
    { nom: 'comptes', cle: 'id', index: ['identifiant', 'role', 'actif'] },
    { nom: 'parametres', cle: 'cle', index: [] },
    { nom: 'journal', cle: 'id', index: ['horodatage', 'action', 'cible'] },
    { nom: 'meta', cle: 'cle', index: [] },
    { nom: 'formation', cle: 'id', index: ['apprenant_id', 'module_id', 'etat'] },
  ];
  const parModule = MODULES.map((def) => {
    const [cle, ...index] = clesStoreModule(def);
    return { nom: def.table, cle, index };
  });
  return [...fixes, ...parModule];
}

function creerSchema(db: IDBDatabase): void {
  for (const store of schemaBase()) {
    const objet = db.createObjectStore(store.nom, { keyPath: store.cle });
    for (const index of store.index) objet.createIndex(index, index, { unique: false });
    if (store.nom === 'journal') objet.createIndex(INDEX_ORDRE_JOURNAL, ['horodatage', 'seq'], { unique: false });
  }
}

let fabrique: IDBFactory | null = null;
let ouverture: Promise<IDBPDatabase> | null = null;

/** Test seam: closes any open handle; the next open uses this factory. */
export function utiliserFabrique(f: IDBFactory): void {
  fermerBase();
  fabrique = f;
}

/** Closes the cached handle, if any; the next operation opens the database again. */
export function fermerBase(): void {
  const precedente = ouverture;
  ouverture = null;
  precedente?.then((db) => db.close()).catch(() => {});
}

/** The one database handle, opened (and its schema created) on first use. */
export function ouvrirBase(): Promise<IDBPDatabase> {
  if (ouverture) return ouverture;
  const promesse = ouvrir();
  const oublier = () => {
    if (ouverture === promesse) ouverture = null;
  };
  // A failed open is retried on next use, and so is a connection the browser closed (storage
  // cleared) or was asked to give up (the database being deleted).
  promesse.then((db) => {
    db.addEventListener('close', oublier);
    db.addEventListener('versionchange', () => {
      db.close();
      oublier();
    });
  }, oublier);
  ouverture = promesse;
  return promesse;
}

async function ouvrir(): Promise<IDBPDatabase> {
  // openDB only knows the global factory; the same steps over a chosen one let tests
  // and the browser harness run against a fresh database.
  const requete = (fabrique ?? indexedDB).open(nomBaseDeDonnees, VERSION_BASE);
  requete.addEventListener('upgradeneeded', () => creerSchema(requete.result));
  return wrap(requete) as Promise<IDBPDatabase>;
}

export type TransactionEcriture = IDBPTransaction<unknown, string[], 'readwrite'>;

/**
 * Runs `travail` in one read-write transaction over `stores`. Any failure — a thrown error or a
 * failed request — aborts it, undoing every write, and reaches the caller. `travail` must await
 * only requests of `tx`: any other await lets the transaction commit early.
 */
export async function transactionEcriture<T>(
  stores: string[],
  travail: (tx: TransactionEcriture) => Promise<T>,
): Promise<T> {
  const db = await ouvrirBase();
  // Strict: once a save is reported, it must survive a power cut (frequent where the application is used).
  const tx = db.transaction(stores, 'readwrite', { durability: 'strict' });
  const fin = tx.done;
  fin.catch(() => {}); // awaited below; an abort must not also surface as unhandled
  try {
    const resultat = await travail(tx);
    await fin;
    return resultat;
  } catch (erreur) {
    // A thrown error does not abort an IndexedDB transaction by itself.
    try {
      tx.abort();
    } catch {
      // already aborted or finished
    }
    throw erreur;
  }
}

/**
 * Commits `tx` once the caller has issued its last request, without waiting for their results
 * first: one round trip to the storage less. A transaction that can no longer take it commits or
 * fails on its own, as it would have without.
 */
export function validerSansAttendre(tx: TransactionEcriture): void {
  try {
    tx.commit();
  } catch {
    // already committing, finished or aborted
  }
}

export async function lire<T = Record<string, unknown>>(store: string, cle: IDBValidKey): Promise<T | undefined> {
  return (await ouvrirBase()).get(store, cle);
}

/** Inserts or replaces by key. */
export async function ecrire(store: string, valeur: unknown): Promise<void> {
  await (await ouvrirBase()).put(store, valeur);
}

/** Inserts; fails if the key exists. */
export async function ajouter(store: string, valeur: unknown): Promise<void> {
  await (await ouvrirBase()).add(store, valeur);
}

// Issues every request at once. If one throws while being issued, the abort rejects those
// already issued: each gets a handler at once so that the first error alone reaches the caller.
function toutes<E>(elements: readonly E[], requete: (e: E) => Promise<unknown>): Promise<unknown> {
  const promesses = elements.map((e) => {
    const p = requete(e);
    p.catch(() => {});
    return p;
  });
  return Promise.all(promesses);
}

/** Puts all values, all or none. */
export async function ecrirePlusieurs(store: string, valeurs: readonly unknown[]): Promise<void> {
  await transactionEcriture([store], (tx) => toutes(valeurs, (v) => tx.objectStore(store).put(v)));
}

export async function supprimer(store: string, cle: IDBValidKey): Promise<void> {
  await (await ouvrirBase()).delete(store, cle);
}

/** Deletes all keys, all or none; missing keys are ignored. */
export async function supprimerPlusieurs(store: string, cles: readonly IDBValidKey[]): Promise<void> {
  await transactionEcriture([store], (tx) => toutes(cles, (c) => tx.objectStore(store).delete(c)));
}

export async function vider(store: string): Promise<void> {
  await (await ouvrirBase()).clear(store);
}

export async function lireTout<T = Record<string, unknown>>(store: string): Promise<T[]> {
  return (await ouvrirBase()).getAll(store);
}

/** Every record of each store, read in one transaction: one consistent state of them all. */
export async function lireToutEnsemble(stores: readonly string[]): Promise<unknown[][]> {
  const tx = (await ouvrirBase()).transaction([...stores]);
  return Promise.all(stores.map((store) => tx.objectStore(store).getAll()));
}

/** How many records each store holds, counted in one transaction without reading them. */
export async function compterEnsemble(stores: readonly string[]): Promise<number[]> {
  const tx = (await ouvrirBase()).transaction([...stores]);
  return Promise.all(stores.map((store) => tx.objectStore(store).count()));
}

/**
 * The records of each store whose `index` holds one of `cles`, read through the index in one
 * transaction: no record of another key is read; each key is looked up once.
 */
export async function lireParIndex(stores: readonly string[], index: string, cles: readonly IDBValidKey[]): Promise<unknown[][]> {
  const tx = (await ouvrirBase()).transaction([...stores]);
  return Promise.all(
    stores.map(async (store) => {
      const source = tx.objectStore(store).index(index);
      const lots = await Promise.all([...new Set(cles)].map((cle) => source.getAll(IDBKeyRange.only(cle))));
      return lots.flat();
    }),
  );
}

// `seq` only orders entries that share a time stamp; nobody outside the store layer sees it.
function sansSeq<T>(brute: unknown): T {
  const { seq: _seq, ...entree } = brute as Record<string, unknown>;
  return entree as T;
}

/** Journal entries in chain order (or newest first), at most `limite` of them. */
export async function lireJournal<T = Record<string, unknown>>(
  options: { sens: 'asc' | 'desc'; limite?: number } = { sens: 'asc' },
): Promise<T[]> {
  const limite = options.limite ?? Infinity;
  if (limite <= 0) return []; // getAll would read a count of 0 as "no limit"
  const db = await ouvrirBase();
  const index = db.transaction('journal').store.index(INDEX_ORDRE_JOURNAL);
  if (options.sens === 'asc') return (await index.getAll(null, options.limite)).map((e) => sansSeq<T>(e));
  const entrees: T[] = [];
  for (let c = await index.openCursor(null, 'prev'); c; c = await c.continue()) {
    entrees.push(sansSeq<T>(c.value));
    if (entrees.length >= limite) break;
  }
  return entrees;
}

/**
 * The newest `limite` journal entries, newest first, with the number of entries in the journal, read
 * in one transaction: the entry at row k is at chain position total − 1 − k.
 */
export async function lireJournalRecent<T = Record<string, unknown>>(
  limite: number,
): Promise<{ total: number; entrees: T[] }> {
  const tx = (await ouvrirBase()).transaction('journal');
  const total = await tx.store.count();
  const entrees: T[] = [];
  let curseur = await tx.store.index(INDEX_ORDRE_JOURNAL).openCursor(null, 'prev');
  for (; curseur && entrees.length < limite; curseur = await curseur.continue()) entrees.push(sansSeq<T>(curseur.value));
  return { total, entrees };
}

/** The last journal entry as stored (with its `seq`), read inside a transaction over `journal`. */
export async function dernierJournalBrut(
  tx: IDBPTransaction<unknown, string[], IDBTransactionMode>,
): Promise<Record<string, unknown> | undefined> {
  const curseur = await tx.objectStore('journal').index(INDEX_ORDRE_JOURNAL).openCursor(null, 'prev');
  return curseur?.value;
}

/** The last journal entry in chain order, if any. */
export async function lireDernierJournal<T = Record<string, unknown>>(): Promise<T | undefined> {
  const db = await ouvrirBase();
  const brute = await dernierJournalBrut(db.transaction(['journal']));
  return brute && sansSeq<T>(brute);
}

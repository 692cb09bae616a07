// Benchmarks only: record writes through the record store against the engine's ceiling on the
// same database, the same store and a stored record of the same size: one put per transaction,
// strict durability, nothing read first. A third run writes what a record write must write, the
// record and a journal entry of the same size, in one transaction with nothing read: the floor of
// that shape. Runs alternate so that all see the same load.
import { ouvrirBase, vider } from '../../ui/core/base';
import { enregistrerFiche } from '../../ui/core/fiches';

const TABLE = 'projets_vie';

const valeurs = (i: number) => ({
  code_projet: `PRO-${i}`,
  nom_complet: `Projet ${i}`,
  categorie: 'Construction maison',
  lieu_projet: 'Dakar',
  montant_attendu: 25_000_000,
});

async function base(): Promise<IDBDatabase> {
  for (const store of [TABLE, 'journal', 'meta']) await vider(store);
  // The raw handle: the ceiling goes through nothing of ours.
  return (await ouvrirBase()) as unknown as IDBDatabase;
}

async function ecrituresFiches(n: number): Promise<number> {
  await base();
  const debut = performance.now();
  for (let i = 0; i < n; i++) await enregistrerFiche(TABLE, valeurs(i), 'proprietaire');
  return n / ((performance.now() - debut) / 1000);
}

// The record as the store writes it: values plus the envelope.
function ficheStockee(i: number, instant: string) {
  return {
    ...valeurs(i),
    id: crypto.randomUUID(),
    op_uuid: crypto.randomUUID(),
    version_enregistrement: 1,
    cree_le: instant,
    modifie_le: instant,
    est_exemple: false,
    est_formation: false,
  };
}

// A journal entry as the store chains it, digests included.
function entreeStockee(i: number, instant: string) {
  return {
    id: crypto.randomUUID(),
    horodatage: instant,
    utilisateur: 'proprietaire',
    action: 'CREATION',
    cible: `${TABLE}:${crypto.randomUUID()}`,
    details: 'version=1',
    hash_precedent: 'a'.repeat(64),
    hash_courant: 'b'.repeat(64),
    seq: i,
  };
}

// `n` transactions of what `ecrire` issues, one after another; writes per second.
async function ecrituresBrutes(n: number, stores: string[], ecrire: (tx: IDBTransaction, i: number) => void): Promise<number> {
  const db = await base();
  const debut = performance.now();
  for (let i = 0; i < n; i++) {
    await new Promise<void>((fini, echec) => {
      const tx = db.transaction(stores, 'readwrite', { durability: 'strict' });
      ecrire(tx, i);
      tx.oncomplete = () => fini();
      tx.onerror = () => echec(tx.error);
    });
  }
  return n / ((performance.now() - debut) / 1000);
}

function ecrituresPlafond(n: number): Promise<number> {
  const instant = new Date().toISOString();
  return ecrituresBrutes(n, [TABLE], (tx, i) => void tx.objectStore(TABLE).put(ficheStockee(i, instant)));
}

function ecrituresFicheEtJournal(n: number): Promise<number> {
  const instant = new Date().toISOString();
  return ecrituresBrutes(n, [TABLE, 'journal'], (tx, i) => {
    tx.objectStore(TABLE).put(ficheStockee(i, instant));
    tx.objectStore('journal').add(entreeStockee(i, instant));
  });
}

/** `tours` rounds of runs of `n` writes each, ceiling first; rates in writes per second. */
export async function mesurerEcritures(
  n: number,
  tours: number,
): Promise<{ fiches: number[]; plafond: number[]; ficheEtJournal: number[] }> {
  const resultat = { fiches: [] as number[], plafond: [] as number[], ficheEtJournal: [] as number[] };
  for (let t = 0; t < tours; t++) {
    resultat.plafond.push(await ecrituresPlafond(n));
    resultat.ficheEtJournal.push(await ecrituresFicheEtJournal(n));
    resultat.fiches.push(await ecrituresFiches(n));
  }
  return resultat;
}

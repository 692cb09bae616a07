// Benchmarks only: record writes through the record store against the engine's ceiling on the
// same database, the same store and a stored record of the same size: one put per transaction,
// strict durability, nothing read first. Runs alternate so that both see the same load.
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

async function ecrituresPlafond(n: number): Promise<number> {
  const db = await base();
  // The record as the store writes it: values plus the envelope.
  const instant = new Date().toISOString();
  const fiche = (i: number) => ({
    ...valeurs(i),
    id: crypto.randomUUID(),
    op_uuid: crypto.randomUUID(),
    version_enregistrement: 1,
    cree_le: instant,
    modifie_le: instant,
    est_exemple: false,
    est_formation: false,
  });
  const debut = performance.now();
  for (let i = 0; i < n; i++) {
    await new Promise<void>((fini, echec) => {
      const tx = db.transaction(TABLE, 'readwrite', { durability: 'strict' });
      tx.objectStore(TABLE).put(fiche(i));
      tx.oncomplete = () => fini();
      tx.onerror = () => echec(tx.error);
    });
  }
  return n / ((performance.now() - debut) / 1000);
}

/** `tours` pairs of runs of `n` writes each, ceiling first; rates in writes per second. */
export async function mesurerEcritures(n: number, tours: number): Promise<{ fiches: number[]; plafond: number[] }> {
  const resultat = { fiches: [] as number[], plafond: [] as number[] };
  for (let t = 0; t < tours; t++) {
    resultat.plafond.push(await ecrituresPlafond(n));
    resultat.fiches.push(await ecrituresFiches(n));
  }
  return resultat;
}

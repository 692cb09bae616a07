import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, test } from 'vitest';
import { MODULES } from '../model/definitions';
import {
  ajouter,
  clesStoreModule,
  ecrire,
  ecrirePlusieurs,
  fermerBase,
  lire,
  lireDernierJournal,
  lireJournal,
  lireTout,
  ouvrirBase,
  supprimer,
  supprimerPlusieurs,
  transactionEcriture,
  utiliserFabrique,
  vider,
} from './base';

let fabrique: IDBFactory;
beforeEach(() => {
  fabrique = new IDBFactory();
  utiliserFabrique(fabrique);
});

describe('schema', () => {
  // The stores exactly as data written by earlier runs expects them.
  const ATTENDU: Record<string, string[]> = {
    comptes: ['id', 'actif', 'identifiant', 'role'],
    parametres: ['cle'],
    journal: ['id', 'action', 'cible', 'horodatage', 'horodatage_seq'],
    meta: ['cle'],
    formation: ['id', 'apprenant_id', 'etat', 'module_id'],
    projets_vie: ['id', 'categorie', 'code_projet', 'cree_le', 'date_echeance', 'est_exemple', 'est_formation', 'nom_complet'],
    etapes_jalons: ['id', 'code_projet', 'cree_le', 'designation', 'est_exemple', 'est_formation', 'phase', 'reference_etape'],
    budget_depenses: ['id', 'code_projet', 'cree_le', 'date_depense', 'designation', 'est_exemple', 'est_formation', 'numero_poste'],
    prestataires_contacts: ['id', 'code_contact', 'code_projet', 'cree_le', 'est_exemple', 'est_formation', 'nom_complet', 'role_metier'],
    demarches_epargne: ['id', 'code_projet', 'cree_le', 'date_operation', 'est_exemple', 'est_formation', 'reference_piece', 'type_suivi'],
  };

  test('every store, primary key and index exists under the fixed name', async () => {
    const db = await ouvrirBase();
    expect(db.name).toBe('mirelo_com_mirelo_cap_solveo');
    expect(db.version).toBe(1);
    expect([...db.objectStoreNames].sort()).toEqual(Object.keys(ATTENDU).sort());
    const tx = db.transaction([...db.objectStoreNames]);
    for (const [nom, [cle, ...index]] of Object.entries(ATTENDU)) {
      const store = tx.objectStore(nom);
      expect([nom, store.keyPath, store.autoIncrement, [...store.indexNames]]).toEqual([nom, cle, false, index]);
      for (const i of index) expect(store.index(i).unique).toBe(false);
    }
    expect(tx.objectStore('journal').index('horodatage_seq').keyPath).toEqual(['horodatage', 'seq']);
    expect(tx.objectStore('journal').index('horodatage').keyPath).toBe('horodatage');
  });

  test('module stores follow the definitions', () => {
    expect(MODULES.map((def) => clesStoreModule(def).slice(4))).toEqual(
      MODULES.map((def) => def.colonnes.slice(0, 4)),
    );
  });

  test.each([
    ['system names and a repeat', ['id', 'cree_le', 'nom', 'nom', 'cinquieme'], ['id', 'cree_le', 'est_exemple', 'est_formation', 'nom']],
    ['empty entries', ['', 'a', '', 'b'], ['id', 'cree_le', 'est_exemple', 'est_formation', 'a', 'b']],
    ['fewer than four columns', ['est_formation', 'a'], ['id', 'cree_le', 'est_exemple', 'est_formation', 'a']],
    ['no column', [], ['id', 'cree_le', 'est_exemple', 'est_formation']],
  ])('key list of a module with %s', (_cas, colonnes, attendu) => {
    expect(clesStoreModule({ colonnes })).toEqual(attendu);
  });

  test('deleting the open database is not blocked; the next use recreates it empty', async () => {
    await ecrire('meta', { cle: 'a' });
    await new Promise((fini, echec) => {
      const requete = fabrique.deleteDatabase('mirelo_com_mirelo_cap_solveo');
      requete.onsuccess = fini;
      requete.onerror = echec;
      requete.onblocked = () => echec(new Error('blocked'));
    });
    expect(await lireTout('meta')).toEqual([]);
  });

  test('data survives closing and reopening the database', async () => {
    await ecrire('parametres', { cle: 'structure', valeur: { nom: 'Atelier' } });
    fermerBase();
    utiliserFabrique(fabrique);
    expect(await lire('parametres', 'structure')).toEqual({ cle: 'structure', valeur: { nom: 'Atelier' } });
  });
});

describe('store operations', () => {
  test('records with boolean flags are all read back (booleans are not index keys)', async () => {
    const fiches = [true, false].flatMap((est_exemple) =>
      [true, false].map((est_formation) => ({ id: `${est_exemple}-${est_formation}`, cree_le: 'x', est_exemple, est_formation })),
    );
    await ecrirePlusieurs('projets_vie', fiches);
    await ecrire('comptes', { id: 'c1', identifiant: 'awa', role: 'lecteur', actif: false });
    expect(await lireTout('projets_vie')).toHaveLength(4);
    expect(await lire('projets_vie', 'false-false')).toEqual(fiches[3]);
    expect(await lireTout('comptes')).toHaveLength(1);
  });

  test('put, add, delete and clear', async () => {
    await ajouter('meta', { cle: 'a', valeur: 1 });
    await expect(ajouter('meta', { cle: 'a', valeur: 2 })).rejects.toThrow();
    await ecrire('meta', { cle: 'a', valeur: 3 });
    await ecrirePlusieurs('meta', [{ cle: 'b' }, { cle: 'c' }, { cle: 'd' }]);
    expect(await lire('meta', 'a')).toEqual({ cle: 'a', valeur: 3 });
    await supprimer('meta', 'a');
    await supprimerPlusieurs('meta', ['b', 'absent', 'c']);
    expect(await lireTout('meta')).toEqual([{ cle: 'd' }]);
    await vider('meta');
    expect(await lireTout('meta')).toEqual([]);
  });

  test.each([
    ['an unknown store', () => lire('inconnu', 'x')],
    ['a value without its key', () => ecrire('meta', { valeur: 1 })],
    ['an invalid key', () => supprimer('meta', {} as IDBValidKey)],
  ])('errors of single operations reach the caller: %s', async (_cas, operation) => {
    await expect(operation()).rejects.toThrow();
  });

  test('putting many is all or none', async () => {
    await expect(ecrirePlusieurs('meta', [{ cle: 'a' }, { cle: 'b', f: () => 0 }])).rejects.toThrow();
    expect(await lireTout('meta')).toEqual([]);
  });
});

describe('transactionEcriture', () => {
  const ECHECS: [string, (tx: Parameters<Parameters<typeof transactionEcriture>[1]>[0]) => Promise<unknown>][] = [
    ['a thrown error', async () => { throw new Error('boom'); }],
    ['a failed request', (tx) => tx.objectStore('meta').add({ cle: 'existant' })],
    ['an uncloneable value', (tx) => tx.objectStore('meta').put({ cle: 'f', f: () => 0 })],
    ['a request not awaited that fails', async (tx) => { void tx.objectStore('meta').add({ cle: 'existant' }).catch(() => {}); }],
  ];

  test.each(ECHECS)('%s undoes every write of every store', async (_cas, echec) => {
    await ecrire('meta', { cle: 'existant', valeur: 0 });
    const promesse = transactionEcriture(['meta', 'journal', 'projets_vie'], async (tx) => {
      await tx.objectStore('projets_vie').put({ id: 'p1' });
      await tx.objectStore('meta').put({ cle: 'existant', valeur: 1 });
      await tx.objectStore('journal').add({ id: 'j1', horodatage: 'h', seq: 0 });
      await echec(tx);
    });
    await expect(promesse).rejects.toBeTruthy();
    expect(await lireTout('projets_vie')).toEqual([]);
    expect(await lireTout('journal')).toEqual([]);
    expect(await lire('meta', 'existant')).toEqual({ cle: 'existant', valeur: 0 });
  });

  test('commits and returns the result', async () => {
    const r = await transactionEcriture(['meta', 'journal'], async (tx) => {
      await tx.objectStore('meta').put({ cle: 'a' });
      await tx.objectStore('journal').put({ id: 'j', horodatage: 'h', seq: 0 });
      return 42;
    });
    expect(r).toBe(42);
    expect(await lireTout('meta')).toHaveLength(1);
    expect(await lireTout('journal')).toHaveLength(1);
  });
});

test('journal reads follow [horodatage, seq], drop seq, and honour sens and limite', async () => {
  const h1 = '2026-01-01T00:00:00.000Z';
  const h2 = '2026-01-02T00:00:00.000Z';
  // Stored out of order; ids sort against the chain order on purpose.
  await ecrirePlusieurs('journal', [
    { id: 'a', horodatage: h2, seq: 3 },
    { id: 'b', horodatage: h1, seq: 2 },
    { id: 'c', horodatage: h1, seq: 1 },
    { id: 'd', horodatage: h2, seq: 4 },
  ]);
  const ids = (l: Record<string, unknown>[]) => l.map((e) => e.id);
  expect(ids(await lireJournal({ sens: 'asc' }))).toEqual(['c', 'b', 'a', 'd']);
  expect(ids(await lireJournal({ sens: 'desc' }))).toEqual(['d', 'a', 'b', 'c']);
  expect(ids(await lireJournal({ sens: 'asc', limite: 2 }))).toEqual(['c', 'b']);
  expect(ids(await lireJournal({ sens: 'desc', limite: 3 }))).toEqual(['d', 'a', 'b']);
  expect(ids(await lireJournal({ sens: 'asc', limite: 0 }))).toEqual([]);
  expect(await lireDernierJournal()).toEqual({ id: 'd', horodatage: h2 });
  expect((await lireJournal({ sens: 'asc' }))[0]).toEqual({ id: 'c', horodatage: h1 });
});

test('an empty journal reads as nothing', async () => {
  expect(await lireJournal({ sens: 'desc', limite: 80 })).toEqual([]);
  expect(await lireDernierJournal()).toBeUndefined();
});

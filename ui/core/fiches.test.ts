import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { MODULES } from '../model/definitions';
import { ecrire, lire, lireJournal, lireTout, utiliserFabrique } from './base';
import {
  appliquerTombstones,
  effacerExemples,
  enregistrerFiche,
  enregistrerFiches,
  type FicheModule,
  fusionnerTombstones,
  genererExemples,
  lireTombstones,
  supprimerFiches,
  type Tombstone,
} from './fiches';
import { fixerHorloge } from './horloge';
import { ajouterJournal, type EntreeJournal, entreeSuivante, verifierJournal } from './journal';

const T = 'projets_vie';
const MIN = 60_000;
const DEBUT = Date.UTC(2026, 2, 1, 9);
let instant = DEBUT;

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  instant = DEBUT;
  fixerHorloge(() => instant);
});
afterEach(() => fixerHorloge(null));

const iso = (ms: number) => new Date(ms).toISOString();
const journal = () => lireJournal<EntreeJournal>({ sens: 'asc' });
const resume = async () => (await journal()).map((e) => `${e.utilisateur} ${e.action} ${e.cible} ${e.details}`);
const tombstone = (table: string, id: string, deleted_at = 'x', deleted_by = 'u'): Tombstone => ({ table, id, deleted_at, deleted_by });

describe('enregistrerFiche', () => {
  test('create then edit: versions 1 and 2, new op_uuid, cree_le kept, stored fields kept', async () => {
    const v1 = await enregistrerFiche(T, { nom_complet: 'Villa', statut: 'En cours', est_exemple: false }, 'awa');
    instant += MIN;
    const v2 = await enregistrerFiche(T, { id: v1.id, statut: 'Terminé' }, 'ben');
    expect(v1).toMatchObject({ version_enregistrement: 1, cree_le: iso(DEBUT), modifie_le: iso(DEBUT), est_formation: false });
    expect(v1.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(v2).toEqual({ ...v1, statut: 'Terminé', version_enregistrement: 2, modifie_le: iso(DEBUT + MIN), op_uuid: v2.op_uuid });
    expect(v2.op_uuid).not.toBe(v1.op_uuid);
    expect(await lire(T, v1.id)).toEqual(v2);
    expect(await resume()).toEqual([`awa CREATION ${T}:${v1.id} version=1`, `ben MODIFICATION ${T}:${v1.id} version=2`]);
  });

  test('a replayed operation is applied once', async () => {
    const op = { id: 'f1', op_uuid: 'op-1', nom_complet: 'A' };
    await enregistrerFiche(T, { id: 'f1', nom_complet: 'avant' }, 'awa');
    const premiere = await enregistrerFiche(T, op, 'collab_wifi');
    instant += MIN;
    const rejouee = await enregistrerFiche(T, { ...op, nom_complet: 'B' }, 'collab_wifi');
    expect(rejouee).toEqual(premiere);
    expect(premiere.version_enregistrement).toBe(2);
    expect(await lire(T, 'f1')).toEqual(premiere);
    expect(await journal()).toHaveLength(2);
  });

  test('a relayed record unknown here starts at version 1 with our time, whatever it carries', async () => {
    const fiche = await enregistrerFiche(
      T,
      { id: 'r1', op_uuid: 'op-r1', version_enregistrement: 7, cree_le: '2020-01-01T00:00:00.000Z', modifie_le: 'vieux', est_formation: true },
      'kofi',
    );
    expect(fiche).toMatchObject({ id: 'r1', op_uuid: 'op-r1', version_enregistrement: 1, cree_le: iso(DEBUT), modifie_le: iso(DEBUT), est_formation: false, est_exemple: false });
    expect(await resume()).toEqual([`kofi CREATION ${T}:r1 version=1`]);
  });

  test('a normal write clears the record\'s tombstone; a training write neither clears it nor journals', async () => {
    await supprimerFiches(T, ['f1', 'f2'], 'awa');
    const formation = await enregistrerFiche(T, { id: 'f1', nom_complet: 'essai' }, 'awa', true);
    expect(formation).toMatchObject({ est_formation: true, version_enregistrement: 1 });
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['f1', 'f2']);
    expect(await journal()).toHaveLength(1);

    await enregistrerFiche(T, { id: 'f1' }, 'awa');
    await enregistrerFiche('etapes_jalons', { id: 'f2' }, 'awa'); // same id, other store
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['f2']);
    expect((await lire<FicheModule>(T, 'f1'))?.est_formation).toBe(false);
  });

  test('a batch: one chained entry per record, an id written twice gets two versions, its tombstone cleared', async () => {
    await supprimerFiches(T, ['f1'], 'awa');
    const fiches = await enregistrerFiches(T, [{ id: 'f1', nom_complet: 'A' }, { id: 'f2' }, { id: 'f1', statut: 'Terminé' }], 'ben');
    expect(fiches.map((f) => [f.id, f.version_enregistrement])).toEqual([
      ['f1', 1],
      ['f2', 1],
      ['f1', 2],
    ]);
    expect(await lire(T, 'f1')).toMatchObject({ nom_complet: 'A', statut: 'Terminé', version_enregistrement: 2 });
    expect(await lireTombstones()).toEqual([]);
    expect((await resume()).slice(1)).toEqual([
      `ben CREATION ${T}:f1 version=1`,
      `ben CREATION ${T}:f2 version=1`,
      `ben MODIFICATION ${T}:f1 version=2`,
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 4 });
  });

  describe('a failure leaves no record, no tombstone change and no journal entry', () => {
    const ECHECS: [string, () => Promise<unknown>][] = [
      ['an unknown store', () => enregistrerFiche('inconnu', { id: 'f1' }, 'awa')],
      ['a fixed store', () => enregistrerFiche('meta', { id: 'f1', cle: 'tombstones_sync' }, 'awa')],
      ['a value that cannot be stored', () => enregistrerFiche(T, { id: 'f1', rappel: () => 0 }, 'awa')],
      [
        'a batch whose last record cannot be stored',
        () => enregistrerFiches(T, [{ id: 'f1', nom_complet: 'A' }, { id: 'f2' }, { id: 'f3', rappel: () => 0 }], 'awa'),
      ],
      // Fails at the journal add, after the record put and the tombstone removal.
      ['a journal entry that cannot be stored', () => enregistrerFiche(T, { id: 'f1' }, (() => 'x') as unknown as string)],
      ['an invalid id to delete', () => supprimerFiches(T, ['f1', {} as string], 'awa')],
      ['deleting from a fixed store', () => supprimerFiches('meta', ['tombstones_sync'], 'awa')],
    ];
    test.each(ECHECS)('%s', async (_cas, operation) => {
      await ecrire(T, { id: 'f1', version_enregistrement: 3, op_uuid: 'ancien' });
      await fusionnerTombstones([tombstone(T, 'f1')]);
      const avant = await journal();
      await expect(operation()).rejects.toThrow();
      expect(await lire(T, 'f1')).toEqual({ id: 'f1', version_enregistrement: 3, op_uuid: 'ancien' });
      expect(await lireTombstones()).toEqual([tombstone(T, 'f1')]);
      expect(await lireTout('meta')).toHaveLength(1);
      expect(await journal()).toEqual(avant);
    });
  });
});

describe('tombstones', () => {
  test('deleting three ids, one missing: three tombstones, one entry nb=3', async () => {
    await enregistrerFiche(T, { id: 'a' }, 'awa');
    await enregistrerFiche(T, { id: 'b' }, 'awa');
    instant += MIN;
    expect(await supprimerFiches(T, ['a', 'b', 'disparu'], 'ben')).toBe(3);
    expect(await lireTout(T)).toEqual([]);
    expect(await lireTombstones()).toEqual(['a', 'b', 'disparu'].map((id) => tombstone(T, id, iso(DEBUT + MIN), 'ben')));
    expect((await resume()).slice(2)).toEqual([`ben SUPPRESSION_GROUPEE ${T} nb=3`]);
    expect(await supprimerFiches(T, [], 'ben')).toBe(0);
    expect(await journal()).toHaveLength(3);
  });

  test('the list keeps the last 2,000; a re-deletion is updated where it stands', async () => {
    const anciennes = Array.from({ length: 2000 }, (_, i) => tombstone(T, `t${i}`));
    await fusionnerTombstones(anciennes);
    await supprimerFiches(T, ['t5'], 'awa');
    let liste = await lireTombstones();
    expect(liste).toHaveLength(2000);
    expect(liste[5]).toEqual(tombstone(T, 't5', iso(DEBUT), 'awa'));

    await supprimerFiches(T, ['nouvelle'], 'awa');
    liste = await lireTombstones();
    expect(liste).toHaveLength(2000);
    expect([liste[0].id, liste[4].id, liste[1999].id]).toEqual(['t1', 't5', 'nouvelle']);
  });

  test('merging replaces in place, appends new keys, keeps unknown stores and ids; a stored non-list reads as empty', async () => {
    await ecrire('meta', { cle: 'tombstones_sync', valeur: { pas: 'une liste' } });
    expect(await lireTombstones()).toEqual([]);
    await fusionnerTombstones([tombstone(T, 'a', '1'), tombstone(T, 'b', '1')]);
    const resultat = await fusionnerTombstones([tombstone('ailleurs', 'z'), tombstone(T, 'a', '2'), tombstone(T, '', '3')]);
    expect(resultat).toEqual([tombstone(T, 'a', '2'), tombstone(T, 'b', '1'), tombstone('ailleurs', 'z'), tombstone(T, '', '3')]);
    expect(await lireTombstones()).toEqual(resultat);
  });

  test('applying received tombstones deletes what exists, keeps all, journals only a real deletion', async () => {
    await enregistrerFiche(T, { id: 'a' }, 'awa');
    await enregistrerFiche('budget_depenses', { id: 'b' }, 'awa');
    const recues = [
      tombstone(T, 'a'),
      tombstone(T, 'absent'),
      tombstone('inconnu', 'a'),
      tombstone('budget_depenses', 'b'),
      tombstone(T, ''),
      tombstone('journal', (await journal())[0].id),
      tombstone(T, { id: 'a' } as unknown as string),
    ];
    expect(await appliquerTombstones([...recues, null as unknown as Tombstone], 'proprietaire')).toBe(2);
    expect([await lireTout(T), await lireTout('budget_depenses')]).toEqual([[], []]);
    expect(await lireTombstones()).toEqual(recues);
    expect((await resume()).slice(2)).toEqual(['proprietaire SYNC_TOMBSTONES sync_locale nb=2']);

    expect(await appliquerTombstones(recues, 'proprietaire')).toBe(0);
    expect(await appliquerTombstones([], 'proprietaire')).toBe(0);
    expect(await journal()).toHaveLength(3);
    expect(await verifierJournal()).toEqual({ intact: true, total: 3 });
  });
});

describe('example data', () => {
  test('written once with envelope and computed fields, then skipped', async () => {
    await supprimerFiches(T, ['ex-module1-1'], 'awa');
    expect(await genererExemples('awa')).toBe(17);
    expect(await genererExemples('awa')).toBe(0);
    expect((await resume()).slice(1)).toEqual(['awa GENERATION_EXEMPLES tous_modules nb=17', 'awa GENERATION_EXEMPLES tous_modules nb=0']);
    for (const def of MODULES) {
      expect((await lireTout<FicheModule>(def.table)).map((f) => f.id)).toEqual(def.exemples.map((_, i) => `ex-${def.id}-${i + 1}`));
    }
    expect(await lire(T, 'ex-module1-1')).toMatchObject({
      code_projet: 'PRJ-2026-001',
      reste_a_payer: 15_500_000,
      op_uuid: 'op-ex-module1-1',
      version_enregistrement: 1,
      cree_le: iso(DEBUT),
      modifie_le: iso(DEBUT),
      est_exemple: true,
      est_formation: false,
    });
    expect(await lireTombstones()).toHaveLength(1); // neither cleared nor written
  });

  test('erasing keeps ordinary records and an edited example, and writes no tombstone', async () => {
    await genererExemples('awa');
    await enregistrerFiche(T, { id: 'ex-module1-2', est_exemple: false, statut: 'Terminé' }, 'awa');
    await enregistrerFiche(T, { id: 'reelle' }, 'awa');
    expect(await effacerExemples('ben')).toBe(16);
    expect((await lireTout<FicheModule>(T)).map((f) => f.id).sort()).toEqual(['ex-module1-2', 'reelle']);
    for (const def of MODULES.slice(1)) expect(await lireTout(def.table)).toEqual([]);
    expect(await lireTombstones()).toEqual([]);
    expect((await resume()).at(-1)).toBe('ben EFFACEMENT_EXEMPLES tous_modules nb=16');
    expect(await genererExemples('awa')).toBe(16);
  });
});

describe('a new record chained to the entry this page wrote last, without reading first', () => {
  test('an entry appended meanwhile by another writer: the record is chained after it', async () => {
    await enregistrerFiche(T, { nom_complet: 'A' }, 'awa');
    // Another page's append, unknown here.
    const [dernier] = (await lireTout<{ seq: number }>('journal')).sort((a, b) => b.seq - a.seq);
    await ecrire('journal', entreeSuivante(dernier, 'ben', 'MAJ_PARAMETRES', 'structure', 'x'));
    await enregistrerFiche(T, { nom_complet: 'B' }, 'awa');
    expect(await verifierJournal()).toEqual({ intact: true, total: 3 });
    expect((await resume()).map((r) => r.split(' ')[1])).toEqual(['CREATION', 'MAJ_PARAMETRES', 'CREATION']);
    expect((await lireTout<FicheModule>(T)).map((f) => f.nom_complet).sort()).toEqual(['A', 'B']);
  });

  test('a failed write changes nothing and the next one chains to the stored last entry', async () => {
    await enregistrerFiche(T, { nom_complet: 'A' }, 'awa');
    await expect(enregistrerFiche(T, { rappel: () => 0 }, 'awa')).rejects.toThrow();
    await enregistrerFiche(T, { nom_complet: 'B' }, 'awa');
    expect(await verifierJournal()).toEqual({ intact: true, total: 2 });
    expect(await lireTout(T)).toHaveLength(2);
  });
});

test('concurrent writes, deletions and appends: exact versions, no lost write, one intact chain', async () => {
  fixerHorloge(() => DEBUT); // every entry in the same millisecond too
  const stores = MODULES.map((m) => m.table);
  const operations: Promise<unknown>[] = [];
  const misesAJour = new Map<string, number>();
  for (let i = 0; i < 12; i++) {
    const table = stores[i % stores.length];
    const id = `f${i}`;
    operations.push(enregistrerFiche(table, { id, nom_complet: `fiche ${i}` }, 'awa'));
    for (let k = 0; k < i % 4; k++) operations.push(enregistrerFiche(table, { id, [`champ_${k}`]: k }, 'collab_wifi'));
    misesAJour.set(id, i % 4);
    operations.push(enregistrerFiche(table, { nom_complet: `nouvelle ${i}` }, 'ben'));
    operations.push(ajouterJournal('awa', 'MAJ_PARAMETRES', 'structure', `n=${i}`));
  }
  operations.push(supprimerFiches(T, ['f0', 'absent'], 'awa'));
  operations.push(supprimerFiches('budget_depenses', ['f2'], 'awa'));
  await Promise.all(operations);

  expect(await verifierJournal()).toEqual({ intact: true, total: operations.length });
  for (const [id, n] of misesAJour) {
    const table = stores[Number(id.slice(1)) % stores.length];
    const fiche = await lire<FicheModule>(table, id);
    if (id === 'f0' || id === 'f2') {
      expect(fiche).toBeUndefined();
      continue;
    }
    expect(fiche).toMatchObject({ version_enregistrement: 1 + n, nom_complet: `fiche ${id.slice(1)}` });
    for (let k = 0; k < n; k++) expect(fiche?.[`champ_${k}`]).toBe(k);
  }
  let total = 0;
  for (const table of stores) total += (await lireTout(table)).length;
  expect(total).toBe(12 - 2 + 12);
  expect((await lireTombstones()).map((t) => t.id)).toEqual(['f0', 'absent', 'f2']);
});

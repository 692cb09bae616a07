// Records practised in training mode stay out of real data and out of what is shared: every place
// real records leave through is read back after one real and one practice write on each module. Only
// the owner's own encrypted backup carries them, so that a restored device keeps its practice.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { exporterPaquetSync } from '../backup/paquet';
import { lireContenuSauvegarde, restaurerSauvegarde } from '../backup/sauvegarde';
import { lireJournal, utiliserFabrique } from '../core/base';
import { enregistrerFiche } from '../core/fiches';
import { MODULES } from '../model/definitions';
import { construireSnapshot } from '../team';
import { chargerDonnees } from '../modules/ecran/chargement';
import { lireCompteurs } from './demarrage';

const fichiers = vi.hoisted(() => [] as { nom: string; base64: string }[]);
vi.mock('../core/hote/fichiers', async (original) => ({
  ...(await original<typeof import('../core/hote/fichiers')>()),
  enregistrerFichier: async (nom: string, _type: string, base64: string) => {
    fichiers.push({ nom, base64 });
    return { ok: true, chemin: nom, message: '' };
  },
}));

type Fiche = { id: string; est_formation?: boolean };
const ids = (liste: readonly unknown[]) => (liste as Fiche[]).map((f) => f.id).sort();
const texte = (base64: string) => new TextDecoder().decode(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));

beforeEach(async () => {
  utiliserFabrique(new IDBFactory());
  fichiers.length = 0;
  for (const m of MODULES) {
    await enregistrerFiche(m.table, { id: `reelle-${m.id}` }, 'proprio');
    await enregistrerFiche(m.table, { id: `essai-${m.id}` }, 'proprio', true);
  }
});

describe('practice records', () => {
  test.each<[string, () => Promise<Record<string, string[]>>]>([
    ['dashboard counters', async () => {
      const c = await lireCompteurs();
      return Object.fromEntries(MODULES.map((m) => [m.id, Array(c[m.id]).fill('?')]));
    }],
    ['module lists (and so their CSV and PDF exports)', async () =>
      Object.fromEntries(await Promise.all(MODULES.map(async (m) => [m.id, ids((await chargerDonnees(m, false)).fiches)]))),
    ],
    ['sync packages', async () => {
      await exporterPaquetSync();
      const paquet = JSON.parse(texte(fichiers[0].base64));
      return Object.fromEntries(MODULES.map((m) => [m.id, ids(paquet.tables[m.table])]));
    }],
    ['the LAN snapshot collaborators read', async () => {
      const snapshot = JSON.parse(await construireSnapshot());
      return Object.fromEntries(MODULES.map((m) => [m.id, ids(snapshot.tables[m.table])]));
    }],
  ])('stay out of %s', async (_, lire) => {
    const vu = await lire();
    for (const m of MODULES) {
      expect(vu[m.id]).toHaveLength(1);
      expect(vu[m.id]).not.toContain(`essai-${m.id}`);
    }
  });

  test('show only in training mode and write no journal entry', async () => {
    for (const m of MODULES) expect(ids((await chargerDonnees(m, true)).fiches)).toEqual([`essai-${m.id}`]);
    expect((await lireJournal<{ cible: string }>()).map((e) => e.cible)).not.toContainEqual(expect.stringContaining('essai-'));
  });

  test('go into the encrypted backup; a file without them leaves this device’s practice in place', async () => {
    const contenu = await lireContenuSauvegarde({});
    for (const m of MODULES) expect(ids(contenu[m.table] as Fiche[]).sort()).toEqual([`essai-${m.id}`, `reelle-${m.id}`]);
    // An older file, without practice records: real records replaced, this device's practice kept.
    const autre = Object.fromEntries(MODULES.map((m) => [m.table, [{ id: `restauree-${m.id}` }]]));
    await restaurerSauvegarde(autre, 'proprio');
    for (const m of MODULES) {
      expect(ids((await chargerDonnees(m, false)).fiches)).toEqual([`restauree-${m.id}`]);
      expect(ids((await chargerDonnees(m, true)).fiches)).toEqual([`essai-${m.id}`]);
    }
    // A file holding a practice record of the same id: the file's copy wins.
    const avecPratique = Object.fromEntries(
      MODULES.map((m) => [m.table, [{ id: `essai-${m.id}`, est_formation: true, note: 'du fichier' }]]),
    );
    await restaurerSauvegarde(avecPratique, 'proprio');
    for (const m of MODULES) {
      expect((await chargerDonnees(m, true)).fiches).toEqual([expect.objectContaining({ id: `essai-${m.id}`, note: 'du fichier' })]);
    }
  });
});

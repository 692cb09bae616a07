import 'fake-indexeddb/auto';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { ecrire, lire, lireJournal, supprimer, utiliserFabrique } from './base';
import { fixerHorloge } from './horloge';
import { ajouterJournal, type EntreeJournal, HASH_INITIAL, verifierJournal } from './journal';

const sha256Node = (texte: string) => createHash('sha256').update(texte, 'utf8').digest('hex');

beforeEach(() => utiliserFabrique(new IDBFactory()));
afterEach(() => fixerHorloge(null));

async function cinqEntrees(): Promise<EntreeJournal[]> {
  const entrees: EntreeJournal[] = [];
  for (let i = 0; i < 5; i++) entrees.push(await ajouterJournal('awa', 'CREATION', `projets_vie:${i}`, `version=${i}`));
  return entrees;
}

test('an empty journal is intact with no entry', async () => {
  expect(await verifierJournal()).toEqual({ intact: true, total: 0 });
});

test('entries chain from 64 zeros over the exact text, as returned and as stored', async () => {
  fixerHorloge(() => Date.UTC(2026, 4, 1, 8, 30));
  const premiere = await ajouterJournal('proprietaire', 'INITIALISATION', 'appareil_maitre', 'Atelier | Kintélé');
  const seconde = await ajouterJournal('awa', 'MAJ_PARAMETRES', 'structure', 'a|b||c');
  expect(premiere).toEqual({
    id: expect.stringMatching(/^[0-9a-f-]{36}$/),
    horodatage: '2026-05-01T08:30:00.000Z',
    utilisateur: 'proprietaire',
    action: 'INITIALISATION',
    cible: 'appareil_maitre',
    details: 'Atelier | Kintélé',
    hash_precedent: HASH_INITIAL,
    hash_courant: sha256Node(`${'0'.repeat(64)}|2026-05-01T08:30:00.000Z|proprietaire|INITIALISATION|appareil_maitre|Atelier | Kintélé`),
  });
  expect(seconde.hash_precedent).toBe(premiere.hash_courant);
  expect(seconde.hash_courant).toBe(
    sha256Node(`${premiere.hash_courant}|2026-05-01T08:30:00.000Z|awa|MAJ_PARAMETRES|structure|a|b||c`),
  );
  expect(await lireJournal({ sens: 'asc' })).toEqual([premiere, seconde]);
  expect(await verifierJournal()).toEqual({ intact: true, total: 2 });
});

describe('tampering is found at the entry tampered with', () => {
  test.each(['utilisateur', 'action', 'cible', 'details', 'hash_courant', 'hash_precedent'])('%s of entry 2', async (champ) => {
    const entrees = await cinqEntrees();
    const stockee = await lire<Record<string, unknown>>('journal', entrees[2].id);
    await ecrire('journal', { ...stockee, [champ]: `${stockee?.[champ]}x` });
    expect(await verifierJournal()).toEqual({ intact: false, total: 5, anomalieIndex: 2 });
  });

  test.each([0, 2, 3])('entry %i removed', async (k) => {
    const entrees = await cinqEntrees();
    await supprimer('journal', entrees[k].id);
    expect(await verifierJournal()).toEqual({ intact: false, total: 4, anomalieIndex: k });
  });
});

test('entries of the same millisecond chain in the order they were appended', async () => {
  fixerHorloge(() => Date.UTC(2026, 0, 1));
  const enSerie = [];
  for (let i = 0; i < 5; i++) enSerie.push(await ajouterJournal('u', 'A', `serie-${i}`, ''));
  // Started together: each read of the last entry and its add are one transaction.
  const ensemble = await Promise.all(Array.from({ length: 25 }, (_, i) => ajouterJournal('u', 'A', `ensemble-${i}`, '')));
  const ordre = (await lireJournal<EntreeJournal>({ sens: 'asc' })).map((e) => e.cible);
  expect(ordre).toEqual([...enSerie, ...ensemble].map((e) => e.cible));
  expect(new Set(ensemble.map((e) => e.hash_precedent)).size).toBe(25);
  expect(await verifierJournal()).toEqual({ intact: true, total: 30 });
});

test('a clock set back does not break the chain', async () => {
  const instants = [Date.UTC(2026, 5, 1, 12), Date.UTC(2026, 5, 1, 11), Date.UTC(2025, 0, 1), Date.UTC(2026, 5, 1, 13)];
  const entrees: EntreeJournal[] = [];
  for (const instant of instants) {
    fixerHorloge(() => instant);
    entrees.push(await ajouterJournal('u', 'A', String(instant), ''));
  }
  expect(entrees.map((e) => e.horodatage)).toEqual([
    '2026-06-01T12:00:00.000Z',
    '2026-06-01T12:00:00.000Z',
    '2026-06-01T12:00:00.000Z',
    '2026-06-01T13:00:00.000Z',
  ]);
  expect((await lireJournal<EntreeJournal>({ sens: 'asc' })).map((e) => e.id)).toEqual(entrees.map((e) => e.id));
  expect(await verifierJournal()).toEqual({ intact: true, total: 4 });
});

test('an outside implementation finds the same digests and the same chain', async () => {
  await ajouterJournal('proprietaire', 'INITIALISATION', 'appareil_maitre', 'Société Ñandú | Brazzaville');
  await ajouterJournal('awa', 'SUPPRESSION_GROUPEE', 'projets_vie', 'nb=3');
  await ajouterJournal('collab_wifi', 'CREATION', 'budget_depenses:é', '漢字 🙂||');
  const entrees = await lireJournal<EntreeJournal>({ sens: 'asc' });
  const juge = `
import hashlib, json, sys
precedent = "0" * 64
for e in json.load(sys.stdin):
    texte = "|".join([e["hash_precedent"], e["horodatage"], e["utilisateur"], e["action"], e["cible"], e["details"]])
    print(e["hash_precedent"] == precedent, hashlib.sha256(texte.encode("utf-8")).hexdigest())
    precedent = e["hash_courant"]
`;
  const sortie = execFileSync('python3', ['-c', juge], { input: JSON.stringify(entrees), encoding: 'utf8' });
  expect(sortie.trim().split('\n')).toEqual(entrees.map((e) => `True ${e.hash_courant}`));
});

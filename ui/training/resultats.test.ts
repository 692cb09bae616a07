import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { ecrire, utiliserFabrique } from '../core/base';
import { fixerHorloge } from '../core/horloge';
import { MODULES } from '../model/definitions';
import { questionsEvaluation } from './evaluation';
import { compterFichesFormation, lireResultats, passerEvaluation } from './resultats';

const [module1, module2] = MODULES;
const justes = (m = module1) => questionsEvaluation(m).map((q) => q.bonneIndex);

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  fixerHorloge(() => new Date(2025, 2, 2, 10, 0, 0, 0));
});
afterEach(() => fixerHorloge(null));

test('accounts with the same full name share results; another name starts afresh', async () => {
  // Learners are known by full name: a second account named alike continues the same record.
  await passerEvaluation('Awa Diallo', module1, justes());
  const partage = await passerEvaluation('Awa Diallo', module1, [0, 0, 0, 0, 0]);
  expect(partage.ok && partage.resultat).toMatchObject({ note: 20, etat: 'reussi', date_reussite: '02/03/2025' });

  await passerEvaluation('Awa Diallo', module2, [0, 0, 0, 0, 0]);
  expect((await lireResultats('Awa Diallo')).map((r) => r.id).sort()).toEqual([
    'Awa Diallo::module1',
    'Awa Diallo::module2',
  ]);
  expect(await lireResultats('Awa Dialo')).toEqual([]);
});

test('an incomplete evaluation writes nothing', async () => {
  const issue = await passerEvaluation('Awa Diallo', module1, [0, 1]);
  expect(issue.ok).toBe(false);
  expect(await lireResultats('Awa Diallo')).toEqual([]);
});

test('counts only training-mode records of each module store', async () => {
  const base = { cree_le: '2025-03-02', est_exemple: false };
  await ecrire(module1.table, { ...base, id: 'a', est_formation: true });
  await ecrire(module1.table, { ...base, id: 'b', est_formation: false });
  await ecrire(module1.table, { ...base, id: 'c', est_formation: true });
  const comptes = await compterFichesFormation(MODULES);
  expect(comptes[module1.id]).toBe(2);
  expect(comptes[module2.id]).toBe(0);
});

import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, expect, it } from 'vitest';
import { ecrire, utiliserFabrique } from '../../core/base';
import { lireAccueil } from './lectureAFaire';

beforeEach(() => utiliserFabrique(new IDBFactory()));

const projet = (id: string) => ({ id, code_projet: id, nom_complet: `Projet ${id}`, statut: 'En cours', date_echeance: '01/01/2099' });

it('reuses the records read at the same data version, and reads again at a new one or without one', async () => {
  await ecrire('projets_vie', projet('a'));
  expect((await lireAccueil(false, undefined, 'v1')).projets.map((p) => p.id)).toEqual(['a']);
  await ecrire('projets_vie', projet('b'));
  expect((await lireAccueil(false, undefined, 'v1')).projets.map((p) => p.id)).toEqual(['a']);
  expect((await lireAccueil(false, undefined)).projets.map((p) => p.id)).toEqual(['a', 'b']);
  expect((await lireAccueil(false, undefined, 'v2')).projets.map((p) => p.id)).toEqual(['a', 'b']);
});

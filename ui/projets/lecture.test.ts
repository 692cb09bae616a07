import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, expect, it } from 'vitest';
import { ecrire, utiliserFabrique } from '../core/base';
import { lireProjet } from './lecture';

beforeEach(() => utiliserFabrique(new IDBFactory()));

it("reads from the owner's stores the project and only the records naming it, by code or title, in the current mode", async () => {
  await ecrire('projets_vie', { id: 'p1', code_projet: 'PRJ-1', nom_complet: 'Villa', statut: 'En cours', est_formation: false });
  await ecrire('projets_vie', { id: 'f1', code_projet: 'PRJ-1', nom_complet: 'Villa', statut: 'En cours', est_formation: true });
  const etape = (id: string, code: string, formation = false) =>
    ecrire('etapes_jalons', { id, code_projet: code, designation: id, statut: 'En cours', est_formation: formation });
  await etape('par-code', 'PRJ-1');
  await etape('par-titre', 'Villa');
  await etape('autre', 'PRJ-2');
  await etape('formation', 'PRJ-1', true);
  await ecrire('demarches_epargne', { id: 'd', code_projet: 'Villa', type_suivi: 'Versement épargne', montant_mvt: 5, est_formation: false });

  const r = await lireProjet('p1', false);
  expect(r?.etapes.map((e) => e.id).sort()).toEqual(['par-code', 'par-titre']);
  expect(r?.epargne.total).toBe(5);
  expect((await lireProjet('f1', true))?.etapes.map((e) => e.id)).toEqual(['formation']);
  // A project of the other mode, or gone, is not shown.
  expect(await lireProjet('p1', true)).toBeNull();
  expect(await lireProjet('supprime', false)).toBeNull();
});

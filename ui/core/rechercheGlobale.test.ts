import { describe, expect, test } from 'vitest';
import { MODULES, type Valeurs } from '../model/definitions';
import { chercherPartout, indexerRecherche } from './rechercheGlobale';

const [projets, etapes, budget] = MODULES;

const fiche = (id: string, valeurs: Valeurs): Valeurs => ({ id, est_formation: false, est_exemple: false, ...valeurs });

const tables = {
  [projets.table]: [
    fiche('p1', { code_projet: 'PRJ-1', nom_complet: 'Mariage à Pointe-Noire' }),
    fiche('p2', { code_projet: 'PRJ-2', nom_complet: 'Maison Kintélé', observations: 'Terrain près du marché' }),
    fiche('p3', { code_projet: 'PRJ-3', nom_complet: 'Études des enfants', est_exemple: true }),
    fiche('p4', { code_projet: 'PRJ-4', nom_complet: 'Marché de Noël', est_formation: true }),
  ],
  [etapes.table]: [
    fiche('e1', { reference_etape: 'ET-1', code_projet: 'PRJ-2', designation: 'Fondations de la maison' }),
    fiche('e2', { reference_etape: 'ET-2', code_projet: 'PRJ-1', designation: 'Réserver la salle' }),
    fiche('e3', { reference_etape: 'ET-3', code_projet: 'PRJ-2', designation: 'Visite du marché' }),
  ],
  [budget.table]: Array.from({ length: 12 }, (_, i) =>
    fiche(`b${i}`, { numero_poste: `BD-${i}`, code_projet: 'PRJ-1', designation: `Dépense ${String(i).padStart(2, '0')}` }),
  ),
};

const ids = (recherche: string, formation = false, limite = 5) =>
  chercherPartout(indexerRecherche(MODULES, tables, formation), recherche, limite).map((g) => [
    g.module.id,
    g.total,
    g.resultats.map((r) => r.id),
  ]);

describe('search across modules', () => {
  test.each([
    ['accents and case ignored both ways', 'KINTELE', [['module1', 1, ['p2']]]],
    ['accented search finds plain text', 'mariagé', [['module1', 1, ['p1']]]],
    ['prefix of the title beats the start of a later word', 'ma', [['module1', 2, ['p2', 'p1']], ['module2', 2, ['e1', 'e3']]]],
    ['a title match leads its group before a match in other fields', 'marche', [['module2', 1, ['e3']], ['module1', 1, ['p2']]]],
    ['every word must be found, in any field', 'maison prj-2', [['module1', 1, ['p2']], ['module2', 1, ['e1']]]],
    ['a word missing anywhere excludes the record', 'maison zzz', []],
    ['groups ordered by their best match', 'reserver', [['module2', 1, ['e2']]]],
    ['reference and project codes are searched', 'bd-1', [['module3', 3, ['b1', 'b10', 'b11']]]],
    ['a record is counted once however often it holds the search', '0', [['module3', 11, ['b0', 'b1', 'b2', 'b3', 'b4']]]],
    ['an empty search finds nothing', '   ', []],
  ])('%s', (_cas, recherche, attendu) => {
    expect(ids(recherche)).toEqual(attendu);
  });

  test('start of a word beats the middle of a word; a group led by a title match comes first', () => {
    // "fond": the start of the stage's title; the project holds it nowhere.
    expect(ids('fond')).toEqual([['module2', 1, ['e1']]]);
    // "pointe": project's title, stage's field value only through the project code: none.
    expect(ids('pointe')).toEqual([['module1', 1, ['p1']]]);
    // A match in another field only ranks below any title match across groups.
    expect(ids('prj-1').map((g) => g[0])).toEqual(['module1', 'module2', 'module3']);
  });

  test('the limit per module keeps the best matches and counts them all', () => {
    expect(ids('depense', false, 3)).toEqual([['module3', 12, ['b0', 'b1', 'b2']]]);
  });

  test('training records only in training mode; examples are found and marked', () => {
    expect(ids('noel')).toEqual([]);
    expect(ids('noel', true)).toEqual([['module1', 1, ['p4']]]);
    expect(ids('etudes', true)).toEqual([]);
    const [groupe] = chercherPartout(indexerRecherche(MODULES, tables, false), 'etudes');
    expect(groupe.resultats[0]).toMatchObject({ titre: 'Études des enfants', exemple: true, detail: 'PRJ-3' });
  });

  test("a copy received from the owner's device never shows training records", () => {
    const index = indexerRecherche(MODULES, tables, true, true);
    expect(chercherPartout(index, 'noel')).toEqual([]);
    expect(chercherPartout(index, 'kintele')).toHaveLength(1);
  });
});

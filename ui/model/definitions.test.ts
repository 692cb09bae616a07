import { describe, expect, it } from 'vitest';
import {
  appliquerCalculs,
  codeAutomatique,
  type DefinitionModule,
  evaluerIndicateurs,
  fichesPourIndicateurs,
  MODULES,
  moduleParId,
  moduleParTable,
  type Valeurs,
  valeursParDefaut,
} from './definitions';


const champ = (def: DefinitionModule, cle: string) => {
  const trouve = def.champs.find((c) => c.cle === cle);
  if (!trouve) throw new Error(`no field ${cle} in ${def.id}`);
  return trouve;
};

describe('MODULES structure', () => {
  it('lists the five modules in menu order with the expected sizes', () => {
    const tailles = MODULES.map((m) => [
      m.id,
      m.indicateurs.length,
      m.champs.filter((c) => c.type === 'calcule').length,
      m.exemples.length,
    ]);
    expect(tailles).toEqual([
      ['module1', 4, 1, 4],
      ['module2', 2, 0, 4],
      ['module3', 4, 2, 3],
      ['module4', 4, 1, 3],
      ['module5', 3, 0, 3],
    ]);
    expect(new Set(MODULES.map((m) => m.table)).size).toBe(5);
  });

  const parModule = MODULES.map((m) => [m.id, m] as const);

  it.each(parModule)('%s: keys, columns, sort, status and references hold together', (_, m) => {
    const cles = m.champs.map((c) => c.cle);
    expect(new Set(cles).size).toBe(cles.length);
    expect(m.colonnes).toHaveLength(6);
    for (const col of m.colonnes) expect(cles).toContain(col);
    expect(cles).toContain(m.triDefaut.colonne);
    expect(m.champs.filter((c) => c.type === 'statut')).toHaveLength(1);
    for (const c of m.champs) {
      if (c.type === 'select' || c.type === 'statut') expect(c.options?.length, c.cle).toBeGreaterThan(0);
      if (c.type === 'calcule') expect(c.calcule, c.cle).toBeTypeOf('function');
      if (c.type === 'reference') expect(MODULES.map((x) => x.table)).toContain(c.reference);
    }
    expect(m.documents.length).toBeGreaterThan(0);
  });

  it.each(parModule)('%s: example records use known fields and valid values', (_, m) => {
    const codesProjets = MODULES[0].exemples.map((e) => e.code_projet);
    for (const exemple of m.exemples) {
      for (const [cle, valeur] of Object.entries(exemple)) {
        const c = champ(m, cle);
        expect(c.type, `${cle} is computed, not stored in examples`).not.toBe('calcule');
        if (c.options) expect(c.options, cle).toContain(valeur);
        if (c.type === 'date') expect(valeur).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
        if (c.type === 'montant' || c.type === 'entier') expect(valeur).toBeTypeOf('number');
      }
      for (const c of m.champs) if (c.obligatoire) expect(exemple[c.cle], c.cle).not.toBeUndefined();
      if (m.id !== 'module1') expect(codesProjets).toContain(exemple.code_projet);
    }
  });

  it('gives the example contacts phone numbers in the national mobile form', () => {
    for (const e of moduleParId('module4').exemples) expect(e.telephone).toMatch(/^\+242 \d{2} \d{3} \d{2} \d{2}$/);
  });
});

describe('lookups', () => {
  it.each([
    ['module3', 'module3'],
    ['module5', 'module5'],
    ['inconnu', 'module1'],
    ['', 'module1'],
    [undefined, 'module1'],
  ])('moduleParId(%s) gives %s', (id, attendu) => {
    expect(moduleParId(id).id).toBe(attendu);
  });

  it('moduleParTable finds a module by store name or nothing', () => {
    expect(moduleParTable('budget_depenses')?.id).toBe('module3');
    expect(moduleParTable('demarches_epargne')?.id).toBe('module5');
    expect(moduleParTable('journal')).toBeUndefined();
  });
});

describe('codeAutomatique', () => {
  it.each([
    [1796091643055, 'PRO', 'PRO-2026-3055'],
    [1796091640042, 'BUD', 'BUD-2026-0042'],
  ])('at %i ms with prefix %s gives %s', (ms, prefixe, attendu) => {
    expect(codeAutomatique(prefixe, new Date(ms))).toBe(attendu);
  });
});

describe('valeursParDefaut', () => {
  const JOUR = '01/12/2026';
  // Local time whose milliseconds end in 3055 in every time zone.
  const INSTANT = new Date(2026, 11, 1, 10, 20, 43, 55);

  it.each([
    [
      'module1',
      { code_projet: 'PRO-2026-3055', categorie: 'Construction maison', priorite: 'Haute', statut: 'En cours' },
      { date_debut: JOUR, date_echeance: JOUR },
    ],
    [
      'module2',
      { reference_etape: 'ETA-2026-3055', phase: 'Phase 1 — Cadrage', priorite: 'Critique', statut: 'À faire' },
      { date_debut: JOUR, date_echeance: JOUR },
    ],
    [
      'module3',
      { numero_poste: 'BUD-2026-3055', categorie_budget: 'Matériaux & Travaux', mode_reglement: 'Espèces', statut: 'Payé' },
      { date_depense: JOUR },
    ],
    [
      'module4',
      { code_contact: 'PRE-2026-3055', role_metier: 'Maçon / Architecte', evaluation: 'Excellent', statut: 'Confirmé' },
      { date_engagement: JOUR },
    ],
    [
      'module5',
      { reference_piece: 'CAI-2026-3055', type_suivi: 'Versement épargne', statut: 'Validé' },
      { date_operation: JOUR, date_expiration: JOUR },
    ],
  ])('%s: codes, first options, today, and "" for every other field', (id, choix, dates) => {
    const def = moduleParId(id);
    const vides = Object.fromEntries(def.champs.map((c) => [c.cle, '']));
    expect(valeursParDefaut(def, INSTANT)).toEqual({ ...vides, ...choix, ...dates });
  });

  it('follows the instant it is given', () => {
    expect(valeursParDefaut(moduleParId('module1'), new Date(2030, 1, 3, 8, 0, 0, 7))).toMatchObject({
      code_projet: expect.stringMatching(/^PRO-2030-\d{4}$/),
      date_debut: '03/02/2030',
    });
  });

  it('applies the generic rules to types the five modules do not use', () => {
    const def: DefinitionModule = {
      ...MODULES[0],
      champs: [
        { cle: 'date_sans_auto', libelle: 'A', type: 'date' },
        { cle: 'auto_prioritaire', libelle: 'B', type: 'select', options: ['x'], auto: () => 'auto' },
        { cle: 'select_vide', libelle: 'C', type: 'select', options: [] },
        { cle: 'drapeau', libelle: 'D', type: 'booleen' },
        { cle: 'taux', libelle: 'E', type: 'decimal' },
      ],
    };
    expect(valeursParDefaut(def, INSTANT)).toEqual({
      date_sans_auto: JOUR,
      auto_prioritaire: 'auto',
      select_vide: '',
      drapeau: true,
      taux: '',
    });
  });
});

describe('appliquerCalculs', () => {
  const m1 = moduleParId('module1');
  const m3 = moduleParId('module3');
  const m4 = moduleParId('module4');

  it.each([
    ['', 100],
    ['abc', 100],
    ['12 000', 100],
    ['0x10', 100],
    ['1,5', 100],
    ['Infinity', 100],
    [' 12 ', 88],
    ['12.5', 87.5],
    ['-5', 105],
    ['1e1', 90],
    [12, 88],
    [Number.NaN, 100],
    [null, 100],
    [undefined, 100],
    [true, 100],
    [{}, 100],
  ])('an operand %j counts as its decimal value or 0', (verse, reste) => {
    expect(appliquerCalculs(m1, { montant_attendu: 100, montant_verse: verse }).reste_a_payer).toBe(reste);
  });

  it('never gives a negative remainder', () => {
    expect(appliquerCalculs(m1, { montant_attendu: 5000, montant_verse: 7000 }).reste_a_payer).toBe(0);
    expect(appliquerCalculs(m4, { montant_attendu: '5000', montant_verse: '7000' }).reste_a_payer).toBe(0);
  });

  it.each([
    [{ quantite: 3, prix_unitaire: 1500, montant_verse: 1000 }, 4500, 3500],
    [{ quantite: '', prix_unitaire: 1500, montant_verse: 1000 }, 0, 0],
    [{ quantite: -2, prix_unitaire: 1500, montant_verse: 0 }, 0, 0],
    [{ quantite: 1, prix_unitaire: 100, montant_verse: 500 }, 100, 0],
  ])('budget line %j: total %i, remainder %i', (valeurs, total, reste) => {
    expect(appliquerCalculs(m3, valeurs)).toMatchObject({ montant_total: total, reste_a_payer: reste });
  });

  it('recomputes the budget product instead of reading a stale stored total', () => {
    const reste = champ(m3, 'reste_a_payer').calcule;
    expect(reste?.({ quantite: 2, prix_unitaire: 100, montant_verse: 50, montant_total: 999_999 })).toBe(150);
  });

  it('returns a new object, keeps unknown keys and lets a formula read an earlier computed field', () => {
    const entree = { montant_attendu: 10, montant_verse: 4, inconnu: 'garde' };
    const sortie = appliquerCalculs(m1, entree);
    expect(entree).toEqual({ montant_attendu: 10, montant_verse: 4, inconnu: 'garde' });
    expect(sortie).toEqual({ ...entree, reste_a_payer: 6 });

    const chaine: DefinitionModule = {
      ...m1,
      champs: [
        { cle: 'a', libelle: 'A', type: 'calcule', calcule: () => 2 },
        { cle: 'b', libelle: 'B', type: 'calcule', calcule: (v) => Number(v.a) * 10 },
      ],
    };
    expect(appliquerCalculs(chaine, {})).toEqual({ a: 2, b: 20 });
  });
});

describe('evaluerIndicateurs', () => {
  it.each([
    [
      'module1',
      [
        ['Total encaissé', 20_200_000, true],
        ['Reste à recouvrer', 24_300_000, true],
        ['Projets (En cours)', 3, false],
        ['Total projets', 4, false],
      ],
    ],
    ['module2', [['Étapes (À faire)', 1, false], ['Total étapes', 4, false]]],
    [
      'module3',
      [
        ['Total coût total', 4_470_000, true],
        ['Reste à recouvrer', 800_000, true],
        ['Budget (Payé)', 2, false],
        ['Total budget', 3, false],
      ],
    ],
    [
      'module4',
      [
        ['Total encaissé', 3_750_000, true],
        ['Reste à recouvrer', 3_400_000, true],
        ['Contacts (Confirmé)', 3, false],
        ['Total contacts', 3, false],
      ],
    ],
    [
      'module5',
      [['Total montant épargné', 1_380_000, true], ['Épargne (Validé)', 3, false], ['Total épargne', 3, false]],
    ],
  ] as const)('%s example data gives the expected cards', (id, attendus) => {
    const def = moduleParId(id);
    const fiches = def.exemples.map((e) => appliquerCalculs(def, e));
    const cartes = evaluerIndicateurs(def, fiches).map((c) => [c.libelle, c.valeur, c.estMontant]);
    expect(cartes).toEqual(attendus);
  });

  it('leaves "Annulée" out of money sums only, and counts statuses by exact text', () => {
    const fiches: Valeurs[] = [
      { statut: 'Annulée', montant_verse: 1000, reste_a_payer: 500 },
      { statut: 'En cours', montant_verse: '200', reste_a_payer: '' },
      { statut: 'en cours', montant_verse: 50 },
      { statut: 'annulée', montant_verse: 1 },
    ];
    expect(evaluerIndicateurs(moduleParId('module1'), fiches).map((c) => c.valeur)).toEqual([251, 0, 1, 4]);
  });

  it('sums amounts past 2^53 exactly', () => {
    const fiches: Valeurs[] = Array.from({ length: 11 }, () => ({ statut: 'Payé', montant_total: 999_999_999_999_999 }));
    expect(evaluerIndicateurs(moduleParId('module3'), fiches)[0].valeur).toBe(10_999_999_999_999_989n);
  });

  it('gives 0 for every card of an empty list', () => {
    for (const def of MODULES) expect(evaluerIndicateurs(def, []).every((c) => c.valeur === 0)).toBe(true);
  });
});

describe('fichesPourIndicateurs', () => {
  const ex1 = { id: 'ex-module1-1', est_exemple: true };
  const ex2 = { id: 'ex-module1-2', est_exemple: true };
  const reelle = { id: 'r', est_exemple: false };

  it.each([
    ['only examples: all of them', [ex1, ex2], [ex1, ex2]],
    ['one real record: examples dropped', [ex1, reelle, ex2], [reelle]],
    ['nothing listed', [], []],
  ])('%s', (_, fiches, attendu) => {
    expect(fichesPourIndicateurs(fiches)).toEqual(attendu);
  });
});

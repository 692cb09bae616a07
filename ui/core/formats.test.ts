import { describe, expect, it } from 'vitest';
import { MODULES } from '../model/definitions';
import {
  cleTriDate,
  estChampMontant,
  formaterMontant,
  formaterNombreSaisie,
  lireNombreSaisie,
  MONTANT_MAXIMUM,
  sommeExacte,
} from './formats';

describe('sommeExacte', () => {
  const max = MONTANT_MAXIMUM;
  it.each([
    ['nothing', [], 0],
    ['small whole amounts stay a number', [1000, 2500, -500], 3000],
    ['fractions add up apart', [0.5, 0.25, 1000], 1000.75],
    ['up to 2^53 - 1 stays a number', [Number.MAX_SAFE_INTEGER - 1, 1], Number.MAX_SAFE_INTEGER],
    ['past 2^53 becomes an exact bigint', [Number.MAX_SAFE_INTEGER, 2], 9_007_199_254_740_993n],
    ['eleven maximum amounts', Array(11).fill(max), 10_999_999_999_999_989n],
    ['back under 2^53 after a negative', [max, max, -max], max],
    ['negatives past -2^53', Array(11).fill(-max), -10_999_999_999_999_989n],
    ['non-finite values are skipped', [Number.NaN, Number.POSITIVE_INFINITY, 7], 7],
  ])('%s', (_cas, valeurs, attendu) => {
    expect(sommeExacte(valeurs as number[])).toBe(attendu);
  });

  it('is formatted digit for digit: eleven maximum amounts end in 989', () => {
    expect(formaterMontant(sommeExacte(Array(11).fill(max)))).toBe('10 999 999 999 999 989 FCFA');
    expect(formaterMontant(-10_999_999_999_999_989n, 'CDF')).toBe('-10 999 999 999 999 989 CDF');
  });
});

describe('formaterMontant', () => {
  it.each([
    [0, undefined, '0 FCFA'],
    ['', undefined, '0 FCFA'],
    [null, undefined, '0 FCFA'],
    ['abc', undefined, '0 FCFA'],
    [2.5, undefined, '3 FCFA'],
    [-2.5, undefined, '-2 FCFA'],
    [999.5, undefined, '1 000 FCFA'],
    [-0.4, undefined, '0 FCFA'],
    [-1500.4, undefined, '-1 500 FCFA'],
    [1234567, 'CDF', '1 234 567 CDF'],
    ['28000000', undefined, '28 000 000 FCFA'],
    [100, 'EUR', '100 EUR'],
    [1e21, undefined, '1 000 000 000 000 000 000 000 FCFA'],
  ])('%j with %j gives %j', (valeur, devise, attendu) => {
    expect(formaterMontant(valeur, devise)).toBe(attendu);
  });
});

describe('formaterNombreSaisie', () => {
  it.each([
    ['montant', 28000000, false, '28 000 000'],
    ['montant', '28000000', true, '28000000'],
    ['montant', '', false, ''],
    ['montant', null, false, ''],
    ['montant', -1234.9, false, '-1 234'],
    ['montant', -0.5, false, '0'],
    ['entier', '1\u202f234', false, '1 234'],
    ['entier', 'abc', false, 'abc'],
    ['decimal', 1234.56789, false, '1 234,5679'],
    ['decimal', '10,5', false, '10,5'],
    ['decimal', -0.25, false, '-0,25'],
    ['decimal', '10,5', true, '10,5'],
  ] as const)('%s %j (focus %s) shows %j', (type, valeur, focus, attendu) => {
    expect(formaterNombreSaisie(valeur, type, focus)).toBe(attendu);
  });
});

describe('lireNombreSaisie', () => {
  it.each([
    ['montant', '12,50', 1250],
    ['montant', '25 000', 25000],
    ['montant', '25\u00a0000', 25000],
    ['montant', '25\u202f000', 25000],
    ['montant', '-', ''],
    ['montant', '', ''],
    ['montant', 'abc', ''],
    ['montant', '1-2', ''],
    ['montant', '-500', -500],
    ['entier', '4 0', 40],
    ['decimal', '12,50', 12.5],
    ['decimal', '1 234,5', 1234.5],
    ['decimal', '1.2.3', ''],
    ['decimal', '1,2,3', 1.23],
    ['decimal', '.', ''],
    ['decimal', '-.', ''],
    ['decimal', '-,5', -0.5],
    ['decimal', '9'.repeat(400), ''],
  ] as const)('%s %j stores %j', (type, texte, attendu) => {
    expect(lireNombreSaisie(texte, type)).toBe(attendu);
  });
});

describe('estChampMontant', () => {
  it('counts every montant and computed field of the five modules as money, and nothing else', () => {
    for (const module of MODULES) {
      for (const champ of module.champs) {
        expect(estChampMontant(champ.cle, champ.type), `${module.id}.${champ.cle}`).toBe(
          champ.type === 'montant' || champ.type === 'calcule',
        );
      }
    }
  });

  it.each([
    ['valeur_stock', 'calcule', true],
    ['recette_jour', 'calcule', true],
    ['avancement_pct', 'calcule', false],
    ['montant_verse', 'entier', false],
  ] as const)('%s of type %s: %s', (cle, type, attendu) => {
    expect(estChampMontant(cle, type)).toBe(attendu);
  });
});

describe('cleTriDate', () => {
  it('sorts date texts chronologically and leaves other texts as they stand', () => {
    const valeurs = ['01/02/2027', '31/12/2026', '15/01/2027', 'bientôt', ''];
    expect(valeurs.map(cleTriDate)).toEqual(['2027-02-01', '2026-12-31', '2027-01-15', 'bientôt', '']);
    expect([...valeurs].sort((a, b) => cleTriDate(a).localeCompare(cleTriDate(b)))).toEqual([
      '',
      '31/12/2026',
      '15/01/2027',
      '01/02/2027',
      'bientôt',
    ]);
    expect(cleTriDate(undefined)).toBe('');
  });
});

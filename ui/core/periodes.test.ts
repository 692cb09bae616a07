import { describe, expect, it } from 'vitest';
import { moduleParId } from '../model/definitions';
import {
  bornesPeriode,
  champDatePrincipal,
  filtrerParPeriode,
  libellePeriode,
  type Periode,
  titreAvecPeriode,
} from './periodes';

const p = (type: Periode['type'], du = '', au = ''): Periode => ({ type, du, au });
// Local times: the period follows the user's calendar, not UTC.
const le = (annee: number, mois: number, jour: number, heure = 12) => new Date(annee, mois - 1, jour, heure);

describe('bornesPeriode and libellePeriode', () => {
  it.each([
    ['this month of 31 days', p('mois'), le(2026, 12, 15), ['2026-12-01', '2026-12-31'], 'décembre 2026'],
    ['this month of 30 days', p('mois'), le(2026, 11, 30, 23), ['2026-11-01', '2026-11-30'], 'novembre 2026'],
    ['February of a leap year', p('mois'), le(2028, 2, 1, 0), ['2028-02-01', '2028-02-29'], 'février 2028'],
    ['February of 2100, no leap year', p('mois'), le(2100, 2, 10), ['2100-02-01', '2100-02-28'], 'février 2100'],
    ['February of 2000, a leap year', p('mois'), le(2000, 2, 10), ['2000-02-01', '2000-02-29'], 'février 2000'],
    ['last month from March of a leap year', p('mois-dernier'), le(2024, 3, 1, 0), ['2024-02-01', '2024-02-29'], 'février 2024'],
    ['last month from January', p('mois-dernier'), le(2027, 1, 5), ['2026-12-01', '2026-12-31'], 'décembre 2026'],
    ['this year, late on New Year’s Eve', p('annee'), le(2026, 12, 31, 23), ['2026-01-01', '2026-12-31'], 'année 2026'],
    ['a range', p('plage', '01/12/2026', '15/12/2026'), le(2026, 1, 1), ['2026-12-01', '2026-12-15'], 'du 01/12/2026 au 15/12/2026'],
    ['a range typed backwards', p('plage', '15/12/2026', '01/12/2026'), le(2026, 1, 1), ['2026-12-01', '2026-12-15'], 'du 01/12/2026 au 15/12/2026'],
    ['a range from a day on', p('plage', '01/12/2026', ''), le(2026, 1, 1), ['2026-12-01', ''], 'depuis le 01/12/2026'],
    ['a range up to a day', p('plage', '31/02/2026', '15/12/2026'), le(2026, 1, 1), ['', '2026-12-15'], "jusqu'au 15/12/2026"],
  ])('%s', (_cas, periode, instant, [debut, fin], libelle) => {
    expect(bornesPeriode(periode, instant)).toEqual({ debut, fin });
    expect(libellePeriode(periode, instant)).toBe(libelle);
  });

  it.each([
    ['everything', p('tous', '01/12/2026', '')],
    ['an empty range', p('plage')],
    ['a range of text that is no date', p('plage', '12/2026', 'hier')],
  ])('%s keeps every record', (_cas, periode) => {
    expect(bornesPeriode(periode, le(2026, 12, 15))).toBeNull();
    expect(titreAvecPeriode('État — Budget', periode, le(2026, 12, 15))).toBe('État — Budget');
  });
});

describe('filtrerParPeriode', () => {
  it('keeps the records whose main date lies in the period, bounds included, never one without a date', () => {
    const budget = moduleParId('module3');
    const fiches = ['30/11/2026', '01/12/2026', '31/12/2026', '01/01/2027', '', '2026-12-05', undefined].map(
      (date_depense, i) => ({ id: String(i), date_depense }),
    );
    const ids = (periode: Periode) => filtrerParPeriode(budget, fiches, periode, le(2026, 12, 15)).map((f) => f.id);
    expect(ids(p('mois'))).toEqual(['1', '2']);
    expect(ids(p('mois-dernier'))).toEqual(['0']);
    expect(ids(p('plage', '', '01/12/2026'))).toEqual(['0', '1']);
    expect(ids(p('tous'))).toHaveLength(7);
    expect(titreAvecPeriode(budget.nom, p('mois'), le(2026, 12, 15))).toBe('Budget, devis et dépenses — décembre 2026');
  });

  it('looks at the date shown in the list, or the first date of a module whose list shows none', () => {
    expect(['module1', 'module2', 'module3', 'module4', 'module5'].map((id) => champDatePrincipal(moduleParId(id)))).toEqual([
      'date_echeance',
      'date_echeance',
      'date_depense',
      'date_engagement',
      'date_operation',
    ]);
  });
});

import { describe, expect, it } from 'vitest';
import type { Valeurs } from '../model/definitions';
import { calculerAFaire, delaiEcheance } from './echeances';

// Noon on 15/12/2026, local time.
const AUJOURDHUI = new Date(2026, 11, 15, 12, 0);

const projet = (date: unknown, extra: Valeurs = {}): Valeurs => ({
  id: 'p',
  code_projet: 'PRJ-1',
  nom_complet: 'Villa',
  date_echeance: date,
  statut: 'En cours',
  ...extra,
});
const etape = (date: unknown, extra: Valeurs = {}): Valeurs => ({
  id: 'e',
  code_projet: 'PRJ-1',
  designation: 'Toiture',
  date_echeance: date,
  statut: 'À faire',
  ...extra,
});
const piece = (date: unknown, extra: Valeurs = {}): Valeurs => ({
  id: 'd',
  code_projet: 'Passeport famille',
  designation: 'Passeport',
  date_expiration: date,
  statut: 'Validé',
  ...extra,
});

/** Where one record lands: its group and days, or null when it is not due. */
function ou(table: string, fiche: Valeurs, formation = false) {
  const a = calculerAFaire({ [table]: [fiche] }, AUJOURDHUI, formation);
  const ligne = [...a.retard, ...a.sept, ...a.trente][0];
  return ligne ? [ligne.groupe, ligne.jours] : null;
}

describe('calculerAFaire', () => {
  it.each([
    ['a step due today', 'etapes_jalons', etape('15/12/2026'), ['sept', 0]],
    ['a step late by one day', 'etapes_jalons', etape('14/12/2026'), ['retard', -1]],
    ['a step a year late', 'etapes_jalons', etape('15/12/2025'), ['retard', -365]],
    ['a step in 7 days', 'etapes_jalons', etape('22/12/2026'), ['sept', 7]],
    ['a step in 8 days', 'etapes_jalons', etape('23/12/2026'), ['trente', 8]],
    ['a step in 30 days', 'etapes_jalons', etape('14/01/2027'), ['trente', 30]],
    ['a step in 31 days', 'etapes_jalons', etape('15/01/2027'), null],
    ['a finished step, late', 'etapes_jalons', etape('01/12/2026', { statut: 'Terminé' }), null],
    ['a blocked step, late', 'etapes_jalons', etape('01/12/2026', { statut: 'Bloqué' }), ['retard', -14]],
    ['a step without a date', 'etapes_jalons', etape(''), null],
    ['a step with a date not in the calendar', 'etapes_jalons', etape('31/02/2027'), null],
    ['a step with an ISO date', 'etapes_jalons', etape('2026-12-16'), null],
    ['a project due in 3 days', 'projets_vie', projet('18/12/2026'), ['sept', 3]],
    ['a finished project, late', 'projets_vie', projet('01/12/2026', { statut: 'Terminé' }), null],
    ['a validated passport expiring', 'demarches_epargne', piece('10/01/2027'), ['trente', 26]],
    ['a procedure without validity', 'demarches_epargne', piece(undefined), null],
    ['a training step outside training mode', 'etapes_jalons', etape('16/12/2026', { est_formation: true }), null],
    ['a real step in training mode', 'etapes_jalons', etape('16/12/2026'), null, true],
    ['a training step in training mode', 'etapes_jalons', etape('16/12/2026', { est_formation: true }), ['sept', 1], true],
    ['a budget line is no deadline', 'budget_depenses', etape('16/12/2026'), null],
  ])('%s', (_cas, table, fiche, attendu, formation = false) => {
    expect(ou(table as string, fiche as Valeurs, formation as boolean)).toEqual(attendu);
  });

  it('names the record and its project, marks examples and orders each group by date', () => {
    const a = calculerAFaire(
      {
        projets_vie: [projet('15/06/2027')],
        etapes_jalons: [
          etape('20/12/2026', { id: 'e2' }),
          etape('10/12/2026', { id: 'e1', code_projet: 'Mariage' }),
          etape('16/12/2026', { id: 'e3', est_exemple: true }),
          etape('01/12/2026', { id: 'e0' }),
        ],
        demarches_epargne: [piece('01/01/2027')],
      },
      AUJOURDHUI,
      false,
    );
    expect(a.retard.map((l) => [l.id, l.projet, l.jours])).toEqual([
      ['e0', 'Villa', -14],
      ['e1', 'Mariage', -5],
    ]);
    expect(a.sept.map((l) => [l.id, l.libelle, l.exemple])).toEqual([
      ['e3', 'Toiture', true],
      ['e2', 'Toiture', false],
    ]);
    expect(a.trente).toMatchObject([{ moduleId: 'module5', libelle: 'Passeport', projet: 'Passeport famille', date: '01/01/2027' }]);
  });

  it('counts days by the local calendar, whatever the hour', () => {
    const tables = { etapes_jalons: [etape('16/12/2026')] };
    for (const heure of [new Date(2026, 11, 15, 0, 0), new Date(2026, 11, 15, 23, 59)]) {
      expect(calculerAFaire(tables, heure, false).sept[0].jours).toBe(1);
    }
    // Across the end of February of a leap year.
    expect(calculerAFaire({ etapes_jalons: [etape('01/03/2028')] }, new Date(2028, 1, 28, 9), false).sept[0].jours).toBe(2);
  });
});

describe('delaiEcheance', () => {
  it.each([
    [0, "Aujourd'hui"],
    [1, 'Demain'],
    [5, 'Dans 5 jours'],
    [-1, "En retard d'1 jour"],
    [-12, 'En retard de 12 jours'],
  ])('%i days: %s', (jours, attendu) => expect(delaiEcheance(jours)).toBe(attendu));
});

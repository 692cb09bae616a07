import { describe, expect, it } from 'vitest';
import type { AFaire, Echeance } from './echeances';
import { ecrireRappelsActifs, jourRappel, lireRappelsActifs, texteRappel } from './rappels';

const ligne = (jours: number, exemple = false): Echeance => ({
  moduleId: 'module2',
  id: String(Math.random()),
  libelle: 'Étape',
  projet: 'PRJ',
  date: '01/01/2026',
  jours,
  exemple,
  groupe: jours < 0 ? 'retard' : jours <= 7 ? 'sept' : 'trente',
});
const aFaire = (retard: Echeance[], sept: Echeance[], trente: Echeance[] = []): AFaire => ({ retard, sept, trente });

describe('texteRappel', () => {
  it.each([
    [aFaire([], [ligne(0), ligne(3), ligne(7)]), '3 échéances dans les 7 jours'],
    [aFaire([ligne(-2)], [ligne(1)]), '1 échéance dans les 7 jours, 1 en retard'],
    [aFaire([ligne(-1), ligne(-40)], []), '2 échéances en retard'],
    // Nothing within 7 days, or examples only: no notification.
    [aFaire([], [], [ligne(20)]), null],
    [aFaire([ligne(-3, true)], [ligne(2, true)]), null],
    [aFaire([ligne(-3, true)], [ligne(2, true), ligne(2)]), '1 échéance dans les 7 jours'],
  ])('%#', (entree, attendu) => expect(texteRappel(entree)).toBe(attendu));
});

it("jourRappel takes the user's calendar day", () => {
  expect(jourRappel(new Date(2026, 1, 28, 23, 59))).toBe('2026-02-28');
  expect(jourRappel(new Date(2026, 2, 1, 0, 0))).toBe('2026-03-01');
});

it('the switch is on until switched off, and survives a storage that throws', () => {
  const stockage = new Map<string, string>();
  const local = { getItem: (c: string) => stockage.get(c) ?? null, setItem: (c: string, v: string) => void stockage.set(c, v) };
  expect(lireRappelsActifs(local)).toBe(true);
  ecrireRappelsActifs(local, false);
  expect(lireRappelsActifs(local)).toBe(false);
  ecrireRappelsActifs(local, true);
  expect(lireRappelsActifs(local)).toBe(true);
  const casse = {
    getItem: () => {
      throw new Error('refus');
    },
    setItem: () => {
      throw new Error('refus');
    },
  };
  expect(lireRappelsActifs(casse)).toBe(true);
  expect(() => ecrireRappelsActifs(casse, false)).not.toThrow();
});

import { act, render } from '@testing-library/preact';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { AFaire } from '../../core/echeances';
import { fixerHorloge } from '../../core/horloge';
import { CLE_RAPPELS } from '../../core/rappels';
import { lireAFaire } from './lectureAFaire';
import { INTERVALLE_RAPPEL_MS, rappelerEcheances, useRappelEcheances } from './rappelEcheances';

vi.mock('./lectureAFaire', () => ({ lireAFaire: vi.fn() }));

const echeance = { moduleId: 'module2', id: 'e1', libelle: 'Étape', projet: 'P', date: '', exemple: false };
const dus: AFaire = {
  retard: [{ ...echeance, jours: -2, groupe: 'retard' }],
  sept: [{ ...echeance, jours: 3, groupe: 'sept' }],
  trente: [],
};
let instant = new Date(2026, 11, 14, 8, 0);
const invoke = vi.fn();
const page = globalThis as { __MIRELO__?: unknown };

function Rappels({ arme }: { arme: boolean }) {
  useRappelEcheances(arme);
  return null;
}
const laisserFinir = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  instant = new Date(2026, 11, 14, 8, 0);
  fixerHorloge(() => instant);
  invoke.mockReset().mockResolvedValue(true);
  vi.mocked(lireAFaire).mockReset().mockResolvedValue(dus);
  page.__MIRELO__ = { core: { invoke } };
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  fixerHorloge(null);
  delete page.__MIRELO__;
});

it('reminds at the unlock, then once per day while the program runs', async () => {
  const vue = render(<Rappels arme={false} />);
  await laisserFinir();
  expect(invoke).not.toHaveBeenCalled(); // locked: nothing yet

  vue.rerender(<Rappels arme={true} />);
  await laisserFinir();
  expect(invoke.mock.calls).toEqual([['notifier_echeances', { texte: '1 échéance dans les 7 jours, 1 en retard' }]]);
  expect(lireAFaire).toHaveBeenCalledWith(false); // never the training records

  // Checks through the same day give nothing more; the next day reminds again.
  instant = new Date(2026, 11, 14, 23, 50);
  await act(async () => {
    vi.advanceTimersByTime(INTERVALLE_RAPPEL_MS * 3);
  });
  expect(invoke).toHaveBeenCalledTimes(1);
  instant = new Date(2026, 11, 15, 0, 5);
  await act(async () => {
    vi.advanceTimersByTime(INTERVALLE_RAPPEL_MS);
  });
  expect(invoke).toHaveBeenCalledTimes(2);
  vue.unmount();
});

it('gives nothing when nothing is due within 7 days', async () => {
  vi.mocked(lireAFaire).mockResolvedValue({ retard: [], sept: [], trente: [{ ...echeance, jours: 20, groupe: 'trente' }] });
  expect(await rappelerEcheances({ jour: null })).toBeNull();
  expect(invoke).not.toHaveBeenCalled();
});

it("reads nothing and asks nothing when switched off, or in a collaborator's browser (no bridge)", async () => {
  localStorage.setItem(CLE_RAPPELS, 'non');
  expect(await rappelerEcheances({ jour: null })).toBeNull();
  localStorage.clear();
  delete page.__MIRELO__;
  expect(await rappelerEcheances({ jour: null })).toBeNull();
  expect(lireAFaire).not.toHaveBeenCalled();
  expect(invoke).not.toHaveBeenCalled();
});

it('tries again at the next check when the host refused', async () => {
  invoke.mockRejectedValueOnce(new Error('Notifications du bureau indisponibles : aucun bus de session'));
  const suivi = { jour: null };
  await expect(rappelerEcheances(suivi)).rejects.toThrow('aucun bus de session');
  expect(suivi.jour).toBeNull();
  expect(await rappelerEcheances(suivi)).toBe('1 échéance dans les 7 jours, 1 en retard');
  expect(suivi.jour).toBe('2026-12-14');
});

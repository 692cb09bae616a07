import { describe, expect, test } from 'vitest';
import {
  demarrerVeille,
  type EnvironnementVeille,
  INTERVALLE_VERIFICATION_MS,
  RAISON_ARRIERE_PLAN,
  RAISON_INACTIVITE,
} from './veille';

const MINUTE = 60_000;

// A page whose clock only moves when the test says so; the periodic check runs on every 15 s step
// while the page is visible (a hidden page's timers may be suspended by the system).
function pageFactice() {
  let instant = 0;
  let verification: (() => void) | null = null;
  const fenetre = new EventTarget();
  const doc = Object.assign(new EventTarget(), { hidden: false });
  const env: EnvironnementVeille = {
    maintenant: () => instant,
    repeter: (fn, ms) => {
      expect(ms).toBe(INTERVALLE_VERIFICATION_MS);
      verification = fn;
      return () => {
        verification = null;
      };
    },
    fenetre,
    document: doc,
  };
  const raisons: string[] = [];
  const arreter = demarrerVeille((r) => raisons.push(r), env);
  return {
    raisons,
    arreter,
    avancer(ms: number) {
      for (const fin = instant + ms; instant < fin; ) {
        instant = Math.min(fin, instant + INTERVALLE_VERIFICATION_MS);
        if (!doc.hidden) verification?.();
      }
    },
    presser: (type = 'pointerdown') => fenetre.dispatchEvent(new Event(type)),
    cacher(cachee: boolean) {
      doc.hidden = cachee;
      doc.dispatchEvent(new Event('visibilitychange'));
    },
    verificationActive: () => verification !== null,
  };
}

describe('inactivity', () => {
  test('15 minutes without a press locks at the next check, once', () => {
    const page = pageFactice();
    page.avancer(15 * MINUTE - 1);
    expect(page.raisons).toEqual([]);
    page.avancer(INTERVALLE_VERIFICATION_MS);
    expect(page.raisons).toEqual([RAISON_INACTIVITE]);
    expect(page.verificationActive()).toBe(false);
    page.avancer(30 * MINUTE);
    expect(page.raisons).toHaveLength(1);
  });

  test('a pointer or key press starts the 15 minutes again', () => {
    const page = pageFactice();
    page.avancer(10 * MINUTE);
    page.presser('keydown');
    page.avancer(10 * MINUTE);
    page.presser('pointerdown');
    page.avancer(14 * MINUTE);
    expect(page.raisons).toEqual([]);
    page.avancer(MINUTE);
    expect(page.raisons).toEqual([RAISON_INACTIVITE]);
  });

  test('a stopped watch neither checks nor listens', () => {
    const page = pageFactice();
    page.arreter();
    expect(page.verificationActive()).toBe(false);
    page.cacher(true);
    page.avancer(20 * MINUTE);
    page.cacher(false);
    expect(page.raisons).toEqual([]);
  });
});

describe('background', () => {
  test.each([
    [14 * MINUTE, []],
    [15 * MINUTE, [RAISON_ARRIERE_PLAN]],
  ])('hidden for %d ms, then visible again', (duree, attendu) => {
    const page = pageFactice();
    page.cacher(true);
    page.avancer(duree);
    page.cacher(false);
    expect(page.raisons).toEqual(attendu);
  });
});

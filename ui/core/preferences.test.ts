import { describe, expect, it } from 'vitest';
import { appliquerPreferences, ecrirePreferences, lirePreferences, type PreferencesAffichage } from './preferences';

function stockage(valeurs: Record<string, unknown> = {}) {
  const m = new Map(Object.entries(valeurs).map(([c, v]) => [c, typeof v === 'string' ? v : JSON.stringify(v)]));
  return { getItem: (c: string) => m.get(c) ?? null, setItem: (c: string, v: string) => void m.set(c, v), m };
}
const prefs = (h: unknown, e: unknown, perso = false) => ({
  hauteurChampPx: h,
  espacementLibellePx: e,
  personnaliseParUtilisateur: perso,
  versionSchema: 2,
});
const valeurs = (p: PreferencesAffichage) => [p.hauteurChampPx, p.espacementLibellePx];

describe('lirePreferences', () => {
  it.each([
    ['nothing stored, normal', {}, false, [44, 8]],
    ['nothing stored, phone', {}, true, [40, 2]],
    ['family key', { 'mirelo-form-affichage': prefs(50, 10) }, false, [50, 10]],
    ['account key over family key', { 'mirelo-form-affichage': prefs(50, 10), 'mirelo-form-affichage-c1': prefs(48, 6) }, false, [48, 6]],
    ['phone family is separate', { 'mirelo-form-affichage': prefs(50, 10) }, true, [40, 2]],
    ['above the bounds', { 'mirelo-form-affichage': prefs(99, 40) }, false, [56, 16]],
    ['below the bounds', { 'mirelo-form-affichage': prefs(10, -3) }, false, [40, 2]],
    ['non-numbers take the defaults', { 'mirelo-form-affichage': prefs('50', null) }, false, [44, 8]],
    ['unreadable JSON', { 'mirelo-form-affichage': '{oops' }, false, [44, 8]],
    ['unreadable account key falls back to the family', { 'mirelo-form-affichage-c1': 'null', 'mirelo-form-affichage': prefs(52, 4) }, false, [52, 4]],
  ])('%s', (_cas, stocke, telephone, attendu) => {
    expect(valeurs(lirePreferences(stockage(stocke), telephone, 'c1'))).toEqual(attendu);
  });

  it('replaces an untouched 44/8 on the phone layout by 40/2 and writes it back', () => {
    const s = stockage({ 'mirelo-form-affichage-android-c1': prefs(44, 8) });
    expect(lirePreferences(s, true, 'c1')).toEqual(prefs(40, 2));
    for (const cle of ['mirelo-form-affichage-android', 'mirelo-form-affichage-android-c1']) {
      expect(JSON.parse(s.m.get(cle) ?? '')).toEqual(prefs(40, 2));
    }
  });

  it.each([
    ['chosen by the user', prefs(44, 8, true), true, [44, 8]],
    ['other values', prefs(44, 9), true, [44, 9]],
    ['normal layout', prefs(44, 8), false, [44, 8]],
  ])('keeps 44/8-like values when %s', (_cas, stocke, telephone, attendu) => {
    const cle = telephone ? 'mirelo-form-affichage-android' : 'mirelo-form-affichage';
    const s = stockage({ [cle]: stocke });
    expect(valeurs(lirePreferences(s, telephone))).toEqual(attendu);
    expect(JSON.parse(s.m.get(cle) ?? '')).toEqual(stocke);
  });

  it('gives the defaults when storage is missing or throws', () => {
    const enPanne = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {
        throw new Error('SecurityError');
      },
    };
    expect(valeurs(lirePreferences(null, false))).toEqual([44, 8]);
    expect(valeurs(lirePreferences(enPanne, true, 'c1'))).toEqual([40, 2]);
    expect(() => ecrirePreferences(enPanne, lirePreferences(null, false), false, 'c1')).not.toThrow();
  });
});

describe('ecrirePreferences and appliquerPreferences', () => {
  it('writes clamped values to the family key and the account key', () => {
    const s = stockage();
    ecrirePreferences(s, { hauteurChampPx: 70, espacementLibellePx: 5, personnaliseParUtilisateur: true, versionSchema: 2 }, false, 'c1');
    expect([...s.m.keys()]).toEqual(['mirelo-form-affichage', 'mirelo-form-affichage-c1']);
    expect(lirePreferences(s, false, 'c1')).toEqual(prefs(56, 5, true));
  });

  it('sets the two style variables in pixels', () => {
    const racine = document.createElement('html');
    appliquerPreferences(racine, prefs(48, 6) as PreferencesAffichage);
    expect(racine.style.getPropertyValue('--mirelo-field-height')).toBe('48px');
    expect(racine.style.getPropertyValue('--mirelo-label-gap')).toBe('6px');
  });
});

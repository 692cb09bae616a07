import { describe, expect, it } from 'vitest';
import { appliquerTheme, ecrireTheme, lireTheme } from './theme';

function stockage(valeurs: Record<string, string> = {}) {
  const m = new Map(Object.entries(valeurs));
  return { getItem: (c: string) => m.get(c) ?? null, setItem: (c: string, v: string) => void m.set(c, v), m };
}
const enPanne = {
  getItem: () => {
    throw new Error('SecurityError');
  },
  setItem: () => {
    throw new Error('QuotaExceededError');
  },
};

describe('lireTheme', () => {
  it.each([
    ['nothing stored', {}, undefined, 'clair'],
    ['device dark', { 'mirelo-theme': 'sombre' }, undefined, 'sombre'],
    ['device unknown value', { 'mirelo-theme': 'bleu' }, undefined, 'clair'],
    ['account light over device dark', { 'mirelo-theme': 'sombre', 'mirelo-theme-c1': 'clair' }, 'c1', 'clair'],
    ['account dark over device light', { 'mirelo-theme': 'clair', 'mirelo-theme-c1': 'sombre' }, 'c1', 'sombre'],
    ['account without its own key', { 'mirelo-theme': 'sombre', 'mirelo-theme-c2': 'clair' }, 'c1', 'sombre'],
  ])('%s', (_cas, valeurs, compte, attendu) => {
    expect(lireTheme(stockage(valeurs), compte)).toBe(attendu);
  });

  it('falls back to light without storage or when reading throws', () => {
    expect(lireTheme(null, 'c1')).toBe('clair');
    expect(lireTheme(enPanne, 'c1')).toBe('clair');
  });
});

describe('ecrireTheme and appliquerTheme', () => {
  it('writes the device key and the account key, and a later read gives it back', () => {
    const s = stockage({ 'mirelo-theme': 'clair' });
    ecrireTheme(s, 'sombre', 'c1');
    expect(Object.fromEntries(s.m)).toEqual({ 'mirelo-theme': 'sombre', 'mirelo-theme-c1': 'sombre' });
    ecrireTheme(s, 'clair');
    expect(lireTheme(s, 'c1')).toBe('sombre');
    expect(lireTheme(s)).toBe('clair');
  });

  it('never throws on a failing storage', () => {
    expect(() => ecrireTheme(enPanne, 'sombre', 'c1')).not.toThrow();
  });

  it('sets data-theme on the root element', () => {
    const racine = document.createElement('html');
    appliquerTheme(racine, 'sombre');
    expect(racine.getAttribute('data-theme')).toBe('sombre');
  });
});

import { describe, expect, it } from 'vitest';
import {
  clavierVirtuelOuvert,
  ETAPES_MAX_TITRE,
  estDispositionTelephone,
  etapesReductionTitre,
  largeurLarge,
  largeurTablette,
  tailleTitre,
} from './disposition';

describe('estDispositionTelephone', () => {
  it.each([
    [639, 900, false, true],
    [640, 900, false, false],
    [600, undefined, false, true],
    [900, 500, true, true],
    [920, 400, true, true],
    [921, 400, true, false],
    [900, 501, true, false],
    [900, 500, false, false],
    // Unreadable sizes count as 1024 × 800: a desktop window, even with a coarse pointer.
    [undefined, undefined, true, false],
    [Number.NaN, 0, true, false],
    [undefined, 400, true, false],
    [800, undefined, true, false],
  ])('%s × %s, coarse pointer %s → %s', (largeur, hauteur, pointeurGrossier, attendu) => {
    expect(estDispositionTelephone({ largeur, hauteur, pointeurGrossier })).toBe(attendu);
  });
});

describe('width bands', () => {
  it.each([
    [639, false, false],
    [640, true, false],
    [1023, true, false],
    [1024, false, true],
  ])('%s px: tablet %s, wide %s', (largeur, tablette, large) => {
    expect([largeurTablette(largeur), largeurLarge(largeur)]).toEqual([tablette, large]);
  });
});

describe('header title shrinking', () => {
  it('shrinks the size to 11.2, then the letter spacing to −0.04 em, then the size to 10, within the step limit', () => {
    const etapes = etapesReductionTitre();
    expect(etapes[0]).toEqual({ taillePx: 16.5, espacementEm: 0 });
    expect(etapes.length - 1).toBeLessThanOrEqual(ETAPES_MAX_TITRE);
    const tailles = etapes.map((e) => e.taillePx);
    const espacements = etapes.map((e) => e.espacementEm);
    const debutEspacement = espacements.findIndex((e) => e < 0);
    expect(tailles[debutEspacement]).toBe(11.2);
    expect(tailles.slice(0, 3)).toEqual([16.5, 16.1, 15.7]);
    expect(espacements.slice(debutEspacement, debutEspacement + 2)).toEqual([-0.005, -0.01]);
    expect(etapes.at(-1)).toEqual({ taillePx: 10, espacementEm: -0.04 });
    expect(tailles.slice(-5)).toEqual([11.2, 10.9, 10.6, 10.3, 10]);
    // Each step changes exactly one of the two, and never grows it.
    for (let i = 1; i < etapes.length; i++) {
      const taille = etapes[i].taillePx - etapes[i - 1].taillePx;
      const espacement = etapes[i].espacementEm - etapes[i - 1].espacementEm;
      expect(taille < 0 !== espacement < 0 && taille <= 0 && espacement <= 0).toBe(true);
    }
  });

  it('stops at the first size that fits, or the smallest when nothing does', () => {
    expect(tailleTitre(() => false)).toEqual({ taillePx: 16.5, espacementEm: 0 });
    expect(tailleTitre((t) => t > 13)).toEqual({ taillePx: 12.9, espacementEm: 0 });
    expect(tailleTitre((_t, e) => e > -0.02)).toEqual({ taillePx: 11.2, espacementEm: -0.02 });
    let essais = 0;
    expect(
      tailleTitre(() => {
        essais++;
        return true;
      }),
    ).toEqual({ taillePx: 10, espacementEm: -0.04 });
    expect(essais).toBeLessThanOrEqual(ETAPES_MAX_TITRE + 1);
  });
});

describe('clavierVirtuelOuvert', () => {
  const base = { largeur: 400, hauteurVisible: 800, hauteurFenetre: 800, elementFocus: null };
  it.each([
    ['nothing focused', {}, false],
    ['text input', { elementFocus: { tag: 'INPUT', type: 'text' } }, true],
    ['input without type', { elementFocus: { tag: 'input' } }, true],
    ['date input', { elementFocus: { tag: 'input', type: 'date' } }, true],
    ['textarea', { elementFocus: { tag: 'TEXTAREA' } }, true],
    ['select', { elementFocus: { tag: 'SELECT' } }, true],
    ['checkbox', { elementFocus: { tag: 'input', type: 'checkbox' } }, false],
    ['radio', { elementFocus: { tag: 'input', type: 'radio' } }, false],
    ['slider', { elementFocus: { tag: 'input', type: 'range' } }, false],
    ['file chooser', { elementFocus: { tag: 'input', type: 'file' } }, false],
    ['button', { elementFocus: { tag: 'button' } }, false],
    ['viewport at 77 %', { hauteurVisible: 616 }, true],
    ['viewport at 78 %', { hauteurVisible: 624 }, false],
    ['unknown viewport', { hauteurVisible: undefined }, false],
    ['text input on a 640 px window', { largeur: 640, elementFocus: { tag: 'input', type: 'text' } }, false],
    ['short viewport on a 640 px window', { largeur: 640, hauteurVisible: 300 }, false],
  ])('%s → %s', (_cas, changement, attendu) => {
    expect(clavierVirtuelOuvert({ ...base, ...changement })).toBe(attendu);
  });
});

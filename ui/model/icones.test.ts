// @vitest-environment node
/// <reference types="node" />
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { cheminIcone, NOMS_ICONES } from './icones';

const assets = fileURLToPath(new URL('../../assets/', import.meta.url));
const lire = (chemin: string) => readFileSync(assets + chemin.replace(/^\.\//, ''));

type Element = { nom: string; attributs: Record<string, string> };

// Strict reader for the icon files: nothing but tags, double-quoted attributes and whitespace,
// one root, every tag closed. Throws on anything else, so stray text or broken markup fails.
function lireElements(texte: string): Element[] {
  const balise = /<(\/?)([A-Za-z][\w:-]*)((?:\s+[\w:-]+="[^"<]*")*)\s*(\/?)>/y;
  const elements: Element[] = [];
  const pile: string[] = [];
  let pos = texte.search(/\S|$/);
  while (pos < texte.length) {
    balise.lastIndex = pos;
    const m = balise.exec(texte);
    if (!m) throw new Error(`illisible à la position ${pos}`);
    const [, fermante, nom, attributs, autoFermante] = m;
    if (fermante) {
      if (attributs || autoFermante || pile.pop() !== nom) throw new Error(`</${nom}> inattendu`);
    } else {
      if (elements.length > 0 && pile.length === 0) throw new Error('plusieurs racines');
      const paires = [...attributs.matchAll(/([\w:-]+)="([^"]*)"/g)].map(([, n, v]) => [n, v]);
      elements.push({ nom, attributs: Object.fromEntries(paires) });
      if (!autoFermante) pile.push(nom);
    }
    pos = balise.lastIndex + texte.slice(balise.lastIndex).search(/\S|$/);
  }
  if (pile.length > 0) throw new Error(`<${pile.at(-1)}> non fermé`);
  return elements;
}

const RACINE_ATTENDUE: Record<string, string> = {
  xmlns: 'http://www.w3.org/2000/svg',
  width: '24',
  height: '24',
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: 'currentColor',
  'stroke-width': '2',
  'stroke-linecap': 'round',
  'stroke-linejoin': 'round',
};
const FORMES = new Set(['path', 'circle', 'rect', 'line', 'polyline', 'polygon', 'ellipse', 'g']);

// Every reason the icon would not draw as a plain line in the current text colour.
function defautsIcone(texte: string): string[] {
  let elements: Element[];
  try {
    elements = lireElements(texte);
  } catch (e) {
    return [(e as Error).message];
  }
  const [racine, ...formes] = elements;
  const defauts: string[] = [];
  if (racine?.nom !== 'svg') defauts.push('racine autre que <svg>');
  for (const [nom, valeur] of Object.entries(RACINE_ATTENDUE)) {
    if (racine?.attributs[nom] !== valeur) defauts.push(`${nom} ≠ ${valeur}`);
  }
  for (const { nom, attributs } of formes) {
    if (!FORMES.has(nom)) defauts.push(`élément <${nom}>`);
    for (const [attribut, valeur] of Object.entries(attributs)) {
      if (attribut === 'style' || attribut.startsWith('on') || attribut.endsWith('href')) {
        defauts.push(`attribut ${attribut} sur <${nom}>`);
      }
      if (attribut === 'fill' && valeur !== 'none') defauts.push(`fill="${valeur}" sur <${nom}>`);
      if (attribut === 'stroke' && valeur !== 'currentColor') defauts.push(`stroke="${valeur}" sur <${nom}>`);
    }
  }
  return defauts;
}

describe('icônes', () => {
  it('has exactly one file per name, and no other file', () => {
    expect(new Set(NOMS_ICONES).size).toBe(56);
    const fichiers = readdirSync(`${assets}icones`).sort();
    expect(fichiers).toEqual(NOMS_ICONES.map((nom) => `${nom}.svg`).sort());
  });

  it.each(NOMS_ICONES)('%s is a 24 × 24 line drawing in the current colour', (nom) => {
    expect(defautsIcone(lire(cheminIcone(nom)).toString('utf8'))).toEqual([]);
  });

  const racineValide = Object.entries(RACINE_ATTENDUE).map(([n, v]) => `${n}="${v}"`).join(' ');
  const ligne = (corps: string, racine = racineValide) => `<svg ${racine}>${corps}</svg>`;
  it.each([
    ['a filled shape', ligne('<circle cx="12" cy="12" r="4" fill="#000"/>'), 'fill="#000" sur <circle>'],
    ['a fixed colour', ligne('<path d="M4 4h16" stroke="red"/>'), 'stroke="red" sur <path>'],
    ['a style attribute', ligne('<path d="M4 4h16" style="fill:red"/>'), 'attribut style sur <path>'],
    ['a script', ligne('<script>alert(1)</script>'), 'illisible à la position'],
    ['a text element', ligne('<text x="2" y="20">A</text>'), 'illisible à la position'],
    ['an empty style element', ligne('<style></style>'), 'élément <style>'],
    ['an unclosed element', ligne('<g><path d="M4 4h16"/>'), '</svg> inattendu'],
    ['a second root', `${ligne('')}<svg/>`, 'plusieurs racines'],
    ['a wrong size', ligne('', 'xmlns="http://www.w3.org/2000/svg" width="32"'), 'width ≠ 24'],
  ])('rejects %s', (_cas, texte, defaut) => {
    expect(defautsIcone(texte).join(' | ')).toContain(defaut);
  });
});

describe('logos', () => {
  it('has the favicon and the header logo as SVG', () => {
    for (const chemin of ['favicon.svg', 'medias/logos/logo-cap-solveo-hdr.svg']) {
      expect(lire(chemin).toString('utf8')).toMatch(/^<svg [^>]*viewBox="0 0 256 256"/);
    }
  });

  it.each([256, 512, 1024])('logo-cap-solveo-%i.png is a square PNG of that size, small enough to embed', (taille) => {
    const chemin = `medias/logos/logo-cap-solveo-${taille}.png`;
    const octets = lire(chemin);
    expect(octets.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    expect(octets.toString('latin1', 12, 16)).toBe('IHDR');
    expect([octets.readUInt32BE(16), octets.readUInt32BE(20)]).toEqual([taille, taille]);
    expect(statSync(assets + chemin).size).toBeLessThan(150 * 1024);
  });
});

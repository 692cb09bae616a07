// The QR code of invitation links, judged by zbarimg: the SVG's modules are rasterised to a PGM
// image (4 px per module) and decoded by code we did not write.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { COULEUR_QR, octetsQr, svgQr, urlQr, versionQr } from './qr';

const zbarimg = (() => {
  try {
    execFileSync('zbarimg', ['--version']);
    return true;
  } catch {
    return false;
  }
})();

/** The dark modules named by the SVG's path, as a PGM image of the whole square. */
function pgmDepuisSvg(svg: string, echelle = 4): Buffer {
  const cote = Number(/viewBox="0 0 (\d+) /.exec(svg)?.[1]);
  const sombres = new Set([...svg.matchAll(/M(\d+) (\d+)h1v1h-1z/g)].map((m) => `${m[1]},${m[2]}`));
  const largeur = cote * echelle;
  const pixels = Buffer.alloc(largeur * largeur, 255);
  for (let y = 0; y < largeur; y++) {
    for (let x = 0; x < largeur; x++) {
      if (sombres.has(`${Math.floor(x / echelle)},${Math.floor(y / echelle)}`)) pixels[y * largeur + x] = 0;
    }
  }
  return Buffer.concat([Buffer.from(`P5\n${largeur} ${largeur}\n255\n`), pixels]);
}

function decoder(svg: string): string {
  const dossier = mkdtempSync(join(tmpdir(), 'qr-'));
  const fichier = join(dossier, 'qr.pgm');
  writeFileSync(fichier, pgmDepuisSvg(svg));
  return execFileSync('zbarimg', ['--quiet', '--raw', '-Sbinary', fichier]).toString('latin1');
}

const lien = (n: number) => {
  const debut = 'http://192.168.1.20:47820/rejoindre-equipe?invite=';
  return (debut + 'x'.repeat(Math.max(0, n - debut.length - 6)) + '123456').slice(-n);
};

describe('QR code of an invitation link', () => {
  it.each([
    // bytes, version, modules per side (version * 4 + 17) + quiet zone 2 * 4
    [17, 1, 29],
    [18, 2, 33],
    [78, 4, 41],
    [79, 5, 45],
    [192, 8, 57],
    [260, 8, 57],
  ])('%i bytes: version %i, %i modules with the quiet zone', (n, version, cote) => {
    expect(versionQr(Math.min(n, 192))).toBe(version);
    const svg = svgQr(lien(n));
    expect(svg).toContain(`viewBox="0 0 ${cote} ${cote}"`);
    expect(svg).toContain('width="200" height="200"');
    expect(svg).toContain(`fill="${COULEUR_QR}"`);
  });

  it.skipIf(!zbarimg)('zbarimg reads the bytes of versions 1, 4 and 8, and the cut prefix of a longer link', () => {
    for (const n of [17, 78, 192]) expect(decoder(svgQr(lien(n)))).toBe(lien(n));
    const long = lien(300);
    expect(decoder(svgQr(long))).toBe(long.slice(0, 192));
    expect(octetsQr(long)).toHaveLength(192);
  });

  it('is a URL-encoded SVG data address', () => {
    const url = urlQr(lien(40));
    expect(url.startsWith('data:image/svg+xml;charset=utf-8,%3Csvg')).toBe(true);
    expect(decodeURIComponent(url.slice(url.indexOf(',') + 1))).toBe(svgQr(lien(40)));
  });
});

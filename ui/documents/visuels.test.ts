import { describe, expect, test } from 'vitest';
import {
  aDeLaTransparence,
  dimensionsReduites,
  doitEtreReduite,
  MESSAGE_IMAGE_ILLISIBLE,
  MESSAGE_PAS_UNE_IMAGE,
  preparerVisuel,
  TAILLE_MAX_VISUEL_OCTETS,
  typeImage,
} from './visuels';

const octets = (...parties: (number[] | string)[]) =>
  new Uint8Array(parties.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)));
const PNG = octets([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], [0, 0, 0, 13]);

describe('typeImage', () => {
  test.each([
    ['PNG', PNG, 'image/png'],
    ['JPEG', octets([0xff, 0xd8, 0xff, 0xe0]), 'image/jpeg'],
    ['GIF 87a', octets('GIF87a', [1, 0]), 'image/gif'],
    ['GIF 89a', octets('GIF89a', [1, 0]), 'image/gif'],
    ['WebP', octets('RIFF', [0x24, 0, 0, 0], 'WEBPVP8 '), 'image/webp'],
    ['PDF', octets('%PDF-1.7\n'), null],
    ['text named .png', octets('bonjour, ceci est du texte'), null],
    ['RIFF that is not WebP (WAV)', octets('RIFF', [0x24, 0, 0, 0], 'WAVEfmt '), null],
    ['PNG signature cut short', PNG.subarray(0, 7), null],
    ['empty file', new Uint8Array(), null],
  ])('%s', (_cas, contenu, attendu) => {
    expect(typeImage(contenu)).toBe(attendu);
  });
});

describe('scaling down', () => {
  test.each([
    [TAILLE_MAX_VISUEL_OCTETS, false],
    [TAILLE_MAX_VISUEL_OCTETS + 1, true],
  ])('a file of %i bytes is scaled down: %s', (taille, attendu) => {
    expect(doitEtreReduite(taille)).toBe(attendu);
  });

  test.each([
    [4000, 3000, 1024, 768],
    [3000, 4000, 768, 1024],
    [5000, 2, 1024, 1], // a thin strip keeps at least one pixel
    [1024, 1024, 1024, 1024],
    [800, 600, 800, 600], // never enlarged
  ])('%i × %i → %i × %i', (largeur, hauteur, l, h) => {
    expect(dimensionsReduites(largeur, hauteur)).toEqual({ largeur: l, hauteur: h });
  });

  test('only pixels with an alpha below 255 count as transparency', () => {
    expect(aDeLaTransparence(new Uint8ClampedArray([0, 0, 0, 255, 9, 9, 9, 255]))).toBe(false);
    expect(aDeLaTransparence(new Uint8ClampedArray([0, 0, 0, 255, 255, 255, 255, 254]))).toBe(true);
  });
});

describe('preparerVisuel', () => {
  test('a small image is stored whole, typed by its bytes rather than by its name', async () => {
    const fichier = new File([PNG], 'logo.jpg', { type: 'image/jpeg' });
    expect(await preparerVisuel(fichier)).toEqual({
      ok: true,
      dataUrl: `data:image/png;base64,${Buffer.from(PNG).toString('base64')}`,
    });
  });

  test('a text file named .png is refused', async () => {
    const fichier = new File(['pas une image'], 'logo.png', { type: 'image/png' });
    expect(await preparerVisuel(fichier)).toEqual({ ok: false, message: MESSAGE_PAS_UNE_IMAGE });
  });

  test('a file that cannot be read gives the French message', async () => {
    const illisible = { arrayBuffer: () => Promise.reject(new DOMException('lecture', 'NotReadableError')) } as Blob;
    expect(await preparerVisuel(illisible)).toEqual({ ok: false, message: MESSAGE_IMAGE_ILLISIBLE });
  });
});

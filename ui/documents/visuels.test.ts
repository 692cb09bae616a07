import { describe, expect, test, vi } from 'vitest';
import {
  aDeLaTransparence,
  type Convertisseur,
  dimensionsReduites,
  doitEtreReduite,
  formatStockage,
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

describe('formatStockage', () => {
  test.each([
    ['transparent WebP', 'image/webp', true, false, 'image/png'],
    ['opaque GIF logo', 'image/gif', false, false, 'image/png'],
    ['opaque JPEG', 'image/jpeg', false, false, 'image/jpeg'],
    ['large opaque PNG, scaled down', 'image/png', false, true, 'image/jpeg'],
    ['large transparent PNG, scaled down', 'image/png', true, true, 'image/png'],
  ] as const)('%s → %s', (_cas, type, transparente, reduite, attendu) => {
    expect(formatStockage(type, transparente, reduite)).toBe(attendu);
  });
});

// The canvas work is the browser's (see e2e/parametres.mjs); here a stand-in tells what it was asked.
const GIF = octets('GIF89a', [1, 0, 1, 0]);
describe('preparerVisuel', () => {
  test.each([
    ['a small PNG named .jpg: decoded, kept whole, typed by its bytes', PNG, true, `data:image/png;base64,${Buffer.from(PNG).toString('base64')}`],
    ['a GIF: decoded and redrawn', GIF, false, 'data:image/png;base64,REDESSINE'],
  ])('%s', async (_cas, contenu, garder, attendu) => {
    const convertir = vi.fn<Convertisseur>(async (_o, _t, g) => (g ? null : 'data:image/png;base64,REDESSINE'));
    expect(await preparerVisuel(new File([contenu as BlobPart], 'logo.jpg', { type: 'image/jpeg' }), convertir)).toEqual({
      ok: true,
      dataUrl: attendu,
    });
    expect(convertir).toHaveBeenCalledWith(contenu, typeImage(contenu), garder);
  });

  test('an image whose body does not decode is refused, even when it would be kept whole', async () => {
    const convertir = vi.fn<Convertisseur>(async () => {
      throw new DOMException('The source image could not be decoded.', 'InvalidStateError');
    });
    expect(await preparerVisuel(new File([PNG as BlobPart], 'logo.png'), convertir)).toEqual({
      ok: false,
      message: MESSAGE_IMAGE_ILLISIBLE,
    });
  });

  test('a text file named .png is refused without decoding', async () => {
    const convertir = vi.fn<Convertisseur>();
    const fichier = new File(['pas une image'], 'logo.png', { type: 'image/png' });
    expect(await preparerVisuel(fichier, convertir)).toEqual({ ok: false, message: MESSAGE_PAS_UNE_IMAGE });
    expect(convertir).not.toHaveBeenCalled();
  });

  test('a file that cannot be read gives the French message', async () => {
    const illisible = { arrayBuffer: () => Promise.reject(new DOMException('lecture', 'NotReadableError')) } as Blob;
    expect(await preparerVisuel(illisible)).toEqual({ ok: false, message: MESSAGE_IMAGE_ILLISIBLE });
  });
});

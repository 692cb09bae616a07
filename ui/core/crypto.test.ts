import { createHash } from 'node:crypto';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { empreinteSha256, forcerRepliCrypto, nouvelUuid, octetsAleatoires, sha256Hex } from './crypto';

// Digests from node's own implementation, independent of the code under test.
const sha256Node = (texte: string) => createHash('sha256').update(texte, 'utf8').digest('hex');

const MEGA = 'é|a'.repeat(262_144); // 1 MiB of UTF-8, with two-byte characters

const VECTEURS: [string, string, string][] = [
  ['empty', '', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
  ['abc', 'abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
  ['accents and |', 'Été à Brazzaville|5 000 FCFA|ñ', sha256Node('Été à Brazzaville|5 000 FCFA|ñ')],
  ['1 MiB', MEGA, sha256Node(MEGA)],
];

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// How a page over plain http on a LAN address sees `crypto`: only getRandomValues.
function pageNonSecurisee(): void {
  const c = globalThis.crypto;
  vi.stubGlobal('crypto', { getRandomValues: c.getRandomValues.bind(c) });
}

afterEach(() => {
  forcerRepliCrypto(false);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const CHEMINS: [string, () => void][] = [
  ['Web Crypto', () => {}],
  ['forced fallback', () => forcerRepliCrypto(true)],
  ['non-secure page', pageNonSecurisee],
];

describe.each(CHEMINS)('%s', (_nom, preparer) => {
  test.each(VECTEURS)('SHA-256 of %s', async (_cas, texte, attendu) => {
    preparer();
    expect(await empreinteSha256(texte)).toBe(attendu);
    expect(sha256Hex(texte)).toBe(attendu);
  });

  test('UUIDs are v4, lower-case canonical and distinct', () => {
    preparer();
    const uuids = Array.from({ length: 500 }, () => nouvelUuid());
    for (const u of uuids) expect(u).toMatch(UUID_V4);
    expect(new Set(uuids).size).toBe(uuids.length);
  });
});

test('the secure path really uses Web Crypto, the forced fallback never does', async () => {
  const digest = vi.spyOn(globalThis.crypto.subtle, 'digest');
  const randomUUID = vi.spyOn(globalThis.crypto, 'randomUUID');
  await empreinteSha256('abc');
  nouvelUuid();
  expect([digest.mock.calls.length, randomUUID.mock.calls.length]).toEqual([1, 1]);
  forcerRepliCrypto(true);
  await empreinteSha256('abc');
  nouvelUuid();
  expect([digest.mock.calls.length, randomUUID.mock.calls.length]).toEqual([1, 1]);
});

test('random bytes beyond the 64 KiB per-draw limit are all drawn', () => {
  const octets = octetsAleatoires(200_000);
  expect(octets.length).toBe(200_000);
  // An undrawn tail would stay zero; 4 KiB of zeros by chance is impossible in practice.
  expect(octets.subarray(-4096).some((o) => o !== 0)).toBe(true);
  expect(octetsAleatoires(0).length).toBe(0);
});

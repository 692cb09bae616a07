import { execFileSync } from 'node:child_process';
import { pbkdf2Sync } from 'node:crypto';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { forcerRepliCrypto } from '../core/crypto';
import { genererSel, hacherSecret, ITERATIONS_SECRET } from './secrets';

// Digests from python's hashlib, code we did not write.
function pbkdf2Python(cas: { secret: string; sel: string; iterations: number }[]): string[] {
  const script =
    'import hashlib, json, sys\n' +
    'for c in json.load(sys.stdin):\n' +
    "    print(hashlib.pbkdf2_hmac('sha256', c['secret'].encode('utf-8'), bytes.fromhex(c['sel']), c['iterations'], 32).hex())\n";
  return execFileSync('python3', ['-c', script], { input: JSON.stringify(cas) }).toString().trim().split('\n');
}

const CAS = [
  { secret: '123456', sel: '00112233445566778899aabbccddeeff', iterations: ITERATIONS_SECRET },
  { secret: ' 123456 ', sel: '00112233445566778899aabbccddeeff', iterations: 1000 }, // not trimmed
  { secret: 'Mot de passe é|ñ', sel: 'ffee', iterations: 1000 },
  { secret: 'e\u0301', sel: 'ab', iterations: 10 }, // not normalised: differs from "é"
  { secret: '', sel: '', iterations: 1 },
];
const ATTENDUS = pbkdf2Python(CAS);

// A desktop host as the window gives it, deriving with node's crypto from exactly what the
// page sends: the secret as a string, the salt as hex, the iteration count.
function hoteDeBureau() {
  const invoke = vi.fn(async (cmd: string, args: { secret: string; selHex: string; iterations: number }) => {
    if (cmd !== 'pbkdf2_sha256') throw new Error(`Commande inconnue : ${cmd}`);
    return pbkdf2Sync(Buffer.from(args.secret, 'utf8'), Buffer.from(args.selHex, 'hex'), args.iterations, 32, 'sha256').toString('hex');
  });
  vi.stubGlobal('__MIRELO__', { core: { invoke } });
  return invoke;
}

afterEach(() => {
  forcerRepliCrypto(false);
  vi.unstubAllGlobals();
});

describe.each([
  ['Web Crypto', () => forcerRepliCrypto(false)],
  ['fallback of a non-secure page', () => forcerRepliCrypto(true)],
  ['the desktop host', hoteDeBureau],
])('hacherSecret through %s', (_nom, preparer) => {
  test('matches python hashlib.pbkdf2_hmac, secret taken exactly as typed', async () => {
    preparer();
    const obtenus = [];
    for (const c of CAS) obtenus.push(await hacherSecret(c.secret, c.sel, c.iterations));
    expect(obtenus).toEqual(ATTENDUS);
    expect(obtenus[0]).toMatch(/^[0-9a-f]{64}$/);
  }, 30_000);
});

test('with a desktop host the page derives only there, and its failure is the caller\'s', async () => {
  const invoke = hoteDeBureau();
  const importKey = vi.spyOn(globalThis.crypto.subtle, 'importKey');
  expect(await hacherSecret('Mot de passe é|ñ', 'FFEE', 1000)).toBe(ATTENDUS[2]);
  expect(invoke).toHaveBeenCalledWith('pbkdf2_sha256', { secret: 'Mot de passe é|ñ', selHex: 'ffee', iterations: 1000 });
  expect(importKey).not.toHaveBeenCalled();
  invoke.mockRejectedValueOnce(new Error('Commande pbkdf2_sha256 : secret trop long'));
  await expect(hacherSecret('1', 'ab', 1)).rejects.toThrow('Commande pbkdf2_sha256 : secret trop long');
  invoke.mockResolvedValueOnce('ABC');
  await expect(hacherSecret('1', 'ab', 1)).rejects.toThrow('Réponse du système hôte invalide.');
});

test('hacherSecret uses 600,000 iterations by default', async () => {
  expect(await hacherSecret(CAS[0].secret, CAS[0].sel)).toBe(ATTENDUS[0]);
});

test('genererSel gives n random bytes as lower-case hex', () => {
  expect(genererSel()).toMatch(/^[0-9a-f]{32}$/);
  expect(genererSel(4)).toMatch(/^[0-9a-f]{8}$/);
  expect(genererSel()).not.toBe(genererSel());
});

test('a salt that is not hex is refused', async () => {
  await expect(hacherSecret('123456', 'zz', 1)).rejects.toThrow();
});

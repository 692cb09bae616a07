import { execFileSync } from 'node:child_process';
import { afterEach, describe, expect, test } from 'vitest';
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

afterEach(() => forcerRepliCrypto(false));

describe.each([
  ['Web Crypto', false],
  ['fallback of a non-secure page', true],
])('hacherSecret through %s', (_nom, repli) => {
  test('matches python hashlib.pbkdf2_hmac, secret taken exactly as typed', async () => {
    forcerRepliCrypto(repli);
    const obtenus = [];
    for (const c of CAS) obtenus.push(await hacherSecret(c.secret, c.sel, c.iterations));
    expect(obtenus).toEqual(ATTENDUS);
    expect(obtenus[0]).toMatch(/^[0-9a-f]{64}$/);
  }, 30_000);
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

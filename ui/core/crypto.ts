// Digests, identifiers and random bytes for the whole UI.
// A collaborator's browser loads the UI over plain http from a LAN address: that is not a
// secure context, so crypto.subtle and crypto.randomUUID are missing there and only
// getRandomValues remains. Every function therefore has a fallback that needs nothing more.
import { pbkdf2Async } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import { pbkdf2Sha256HexHote } from './hote/pbkdf2';

let repliForce = false;

/** Test seam: true makes every function take its fallback path, as in a non-secure page without a host. */
export function forcerRepliCrypto(actif: boolean): void {
  repliForce = actif;
}

function subtle(): SubtleCrypto | undefined {
  return repliForce ? undefined : globalThis.crypto?.subtle;
}

/** Lower-case hex SHA-256 of the UTF-8 text, computed synchronously (safe inside a transaction). */
export function sha256Hex(texte: string): string {
  return bytesToHex(sha256(utf8ToBytes(texte)));
}

/** Lower-case hex SHA-256 of the UTF-8 text; Web Crypto when the page has it. */
export async function empreinteSha256(texte: string): Promise<string> {
  const s = subtle();
  if (!s) return sha256Hex(texte);
  const empreinte = await s.digest('SHA-256', new TextEncoder().encode(texte));
  return bytesToHex(new Uint8Array(empreinte));
}

/**
 * PBKDF2-HMAC-SHA-256 of the UTF-8 secret, 256 bits, as lower-case hex: by the desktop host
 * when one carries the page, else Web Crypto when the page has it, else @noble/hashes.
 */
export async function pbkdf2Sha256Hex(secret: string, sel: Uint8Array<ArrayBuffer>, iterations: number): Promise<string> {
  const parHote = repliForce ? null : pbkdf2Sha256HexHote(secret, bytesToHex(sel), iterations);
  if (parHote) return parHote;
  const motDePasse = utf8ToBytes(secret);
  const s = subtle();
  if (!s) return bytesToHex(await pbkdf2Async(sha256, motDePasse, sel, { c: iterations, dkLen: 32 }));
  const cle = await s.importKey('raw', new Uint8Array(motDePasse), 'PBKDF2', false, ['deriveBits']);
  const bits = await s.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations }, cle, 256);
  return bytesToHex(new Uint8Array(bits));
}

// getRandomValues refuses more than 65,536 bytes per call.
const MAX_PAR_TIRAGE = 65536;

/** `n` cryptographically random bytes. */
export function octetsAleatoires(n: number): Uint8Array<ArrayBuffer> {
  const octets = new Uint8Array(n);
  for (let debut = 0; debut < n; debut += MAX_PAR_TIRAGE) {
    globalThis.crypto.getRandomValues(octets.subarray(debut, Math.min(n, debut + MAX_PAR_TIRAGE)));
  }
  return octets;
}

/** A random version 4 UUID in lower-case canonical text. */
export function nouvelUuid(): string {
  if (!repliForce && typeof globalThis.crypto?.randomUUID === 'function') return globalThis.crypto.randomUUID();
  const o = octetsAleatoires(16);
  o[6] = (o[6] & 0x0f) | 0x40; // version 4
  o[8] = (o[8] & 0x3f) | 0x80; // variant 10xx
  const h = bytesToHex(o);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** The passphrase's AES-256-GCM key: PBKDF2-HMAC-SHA-256 over its UTF-8 bytes as typed. */
async function cleAesGcm(
  s: SubtleCrypto,
  phrase: string,
  sel: Uint8Array<ArrayBuffer>,
  iterations: number,
): Promise<CryptoKey> {
  const base = await s.importKey('raw', new Uint8Array(utf8ToBytes(phrase)), 'PBKDF2', false, ['deriveKey']);
  return s.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations }, base, { name: 'AES-GCM', length: 256 }, false, [
    'encrypt',
    'decrypt',
  ]);
}

// Backups are made and restored only on the owner's device, a secure context: no fallback cipher.
function subtleExige(): SubtleCrypto {
  const s = subtle();
  if (!s) throw new Error('Chiffrement AES-256-GCM indisponible sur cette page.');
  return s;
}

type ParametresAesGcm = [
  phrase: string,
  sel: Uint8Array<ArrayBuffer>,
  iv: Uint8Array<ArrayBuffer>,
  iterations: number,
  donnees: Uint8Array<ArrayBuffer>,
];

async function aesGcm(
  operation: 'encrypt' | 'decrypt',
  ...[phrase, sel, iv, iterations, donnees]: ParametresAesGcm
): Promise<Uint8Array<ArrayBuffer>> {
  const s = subtleExige();
  const cle = await cleAesGcm(s, phrase, sel, iterations);
  return new Uint8Array(await s[operation]({ name: 'AES-GCM', iv, tagLength: 128 }, cle, donnees));
}

/** AES-256-GCM of `clair` under the passphrase's key: ciphertext then the 16-byte tag, no AAD. */
export const chiffrerAesGcm = (...args: ParametresAesGcm) => aesGcm('encrypt', ...args);

/** The inverse of `chiffrerAesGcm`; rejects when the key does not open the data (tag check). */
export const dechiffrerAesGcm = (...args: ParametresAesGcm) => aesGcm('decrypt', ...args);

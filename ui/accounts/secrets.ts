// The one derivation of PINs and passwords: only salts and digests are ever stored or sent.
import { bytesToHex, hexToBytes } from '@noble/hashes/utils.js';
import { octetsAleatoires, pbkdf2Sha256Hex } from '../core/crypto';

export const ITERATIONS_SECRET = 600_000;

/** `n` random bytes as lower-case hex (2n characters). */
export function genererSel(n = 16): string {
  return bytesToHex(octetsAleatoires(n));
}

/**
 * PBKDF2-HMAC-SHA-256 of the secret exactly as typed (no trimming, no normalisation) with the salt
 * given in hex: 64 lower-case hex characters. A salt that is not hex text is an error.
 */
export async function hacherSecret(secret: string, selHex: string, iterations = ITERATIONS_SECRET): Promise<string> {
  return pbkdf2Sha256Hex(secret, new Uint8Array(hexToBytes(selHex)), iterations);
}

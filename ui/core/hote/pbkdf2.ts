// PIN and password derivation by the desktop host (the window, or the test host in browser
// tests): the web view's own PBKDF2 takes about twice as long. The secret goes to the host
// in memory only; the host answers the 32-byte key as lower-case hex.
import { detecterHote } from './detection';

const HEX_32_OCTETS = /^[0-9a-f]{64}$/;

/** The host's PBKDF2-HMAC-SHA-256 key, or null when no desktop host carries the page. */
export function pbkdf2Sha256HexHote(secret: string, selHex: string, iterations: number): Promise<string> | null {
  const hote = detecterHote();
  if (!hote) return null;
  return hote.invoke('pbkdf2_sha256', { secret, selHex, iterations }).then((valeur) => {
    if (typeof valeur !== 'string' || !HEX_32_OCTETS.test(valeur)) throw new Error('Réponse du système hôte invalide.');
    return valeur;
  });
}

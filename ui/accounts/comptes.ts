// Accounts of the owner's device: the record, the owner's creation at set-up, the lock screen's
// check, the start-up state and the session key of the browser tab.
import { lireTout, transactionEcriture } from '../core/base';
import { nouvelUuid } from '../core/crypto';
import { maintenant } from '../core/horloge';
import { ajouterJournalDansTransaction } from '../core/journal';
import type { StructureOrganisation } from '../documents';
import { genererSel, hacherSecret } from './secrets';

/** A record of the `comptes` store; the last three fields exist on collaborator accounts only. */
export interface Compte {
  id: string;
  identifiant: string;
  nom_affiche: string;
  nom_complet: string;
  role: string;
  sel_hex: string;
  pin_hash_hex: string;
  actif: boolean;
  cree_le: string;
  mot_de_passe_hash_hex?: string;
  premier_acces?: boolean;
  telephone_whatsapp?: string;
}

export const RAISON_DEMARRAGE = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';
export const RAISON_MANUELLE = 'Session verrouillée manuellement.';

export const MESSAGE_IDENTIFIANT_VIDE = 'Sélectionnez ou saisissez votre identifiant.';
export const MESSAGE_PIN_INVALIDE = 'Saisissez votre code PIN personnel à 6 chiffres.';
export const MESSAGE_IDENTIFIANT_INCONNU = 'Identifiant introuvable sur cet appareil.';
export const MESSAGE_COMPTE_REVOQUE = 'Ce compte a été révoqué par le Propriétaire.';
export const MESSAGE_PIN_INCORRECT = 'Code PIN incorrect. Veuillez réessayer.';

const CLE_SESSION = 'mirelo-session-uid';

/** Only an explicit `true` counts: a record missing the flag never unlocks the device. */
export function estActif(compte: Pick<Compte, 'actif'>): boolean {
  return compte.actif === true;
}

export function estPinValide(pin: string): boolean {
  return /^\d{6}$/.test(pin);
}

/** Typing keeps digits only, at most six. */
export const chiffresPin = (texte: string) => texte.replace(/\D/g, '').slice(0, 6);

/** Every account of the device, in store order. */
export function lireComptes(): Promise<Compte[]> {
  return lireTout<Compte>('comptes');
}

export type ResultatCreation = { ok: true; compte: Compte } | { ok: false; message: string };

/**
 * Creates the owner account with its PIN digest, stores the organisation identity and journals the
 * set-up, all in one transaction. The digest is computed first: awaiting Web Crypto inside the
 * transaction would let it commit early.
 */
export async function creerProprietaire(
  identifiant: string,
  pin: string,
  structure: StructureOrganisation,
): Promise<ResultatCreation> {
  try {
    const nom = identifiant.trim();
    const sel_hex = genererSel(16);
    const pin_hash_hex = await hacherSecret(pin, sel_hex);
    const compte: Compte = {
      id: nouvelUuid(),
      identifiant: nom,
      nom_affiche: nom,
      nom_complet: structure.signataireNom.trim() || nom,
      role: 'proprietaire',
      sel_hex,
      pin_hash_hex,
      actif: true,
      cree_le: maintenant().toISOString(),
    };
    await transactionEcriture(['comptes', 'parametres', 'journal'], async (tx) => {
      await tx.objectStore('comptes').add(compte);
      await tx.objectStore('parametres').put({ cle: 'structure', valeur: structure });
      await ajouterJournalDansTransaction(tx, nom, 'INITIALISATION', 'appareil_maitre', structure.nomOrganisme);
    });
    return { ok: true, compte };
  } catch (e) {
    return { ok: false, message: `Création du compte impossible : ${e instanceof Error ? e.message : String(e)}` };
  }
}

export type ResultatDeverrouillage = { ok: true; compte: Compte } | { ok: false; message: string; viderPin: boolean };

const refus = (message: string, viderPin = false): ResultatDeverrouillage => ({ ok: false, message, viderPin });

/**
 * The lock screen's check, in its fixed order: name typed, PIN well formed, account known (ignoring
 * case, active or not), account active, PIN digest equal. Only a wrong PIN empties the PIN field.
 */
export async function verifierDeverrouillage(
  comptes: readonly Compte[],
  identifiant: string,
  pin: string,
): Promise<ResultatDeverrouillage> {
  const cherche = identifiant.trim().toLowerCase();
  if (cherche === '') return refus(MESSAGE_IDENTIFIANT_VIDE);
  if (!estPinValide(pin)) return refus(MESSAGE_PIN_INVALIDE);
  const memeNom = comptes.filter((c) => typeof c.identifiant === 'string' && c.identifiant.toLowerCase() === cherche);
  if (memeNom.length === 0) return refus(MESSAGE_IDENTIFIANT_INCONNU);
  const compte = memeNom.find(estActif);
  if (!compte) return refus(MESSAGE_COMPTE_REVOQUE);
  let empreinte: string;
  try {
    empreinte = await hacherSecret(pin, compte.sel_hex);
  } catch {
    return refus(MESSAGE_PIN_INCORRECT, true); // a damaged salt can match no PIN
  }
  return empreinte === compte.pin_hash_hex ? { ok: true, compte } : refus(MESSAGE_PIN_INCORRECT, true);
}

/** Who is current when the page starts, and whether the lock screen shows. */
export interface EtatSession {
  compteCourant: Compte | null;
  verrouille: boolean;
  raisonVerrouillage: string;
}

/**
 * No account: nobody is current (the set-up runs). The tab's session naming an active account:
 * that account, unlocked. Otherwise the first account read, locked with the start-up reason.
 */
export function sessionAuDemarrage(comptes: readonly Compte[], idSession: string | null): EtatSession {
  if (comptes.length === 0) return { compteCourant: null, verrouille: false, raisonVerrouillage: '' };
  const enSession = comptes.find((c) => c.id === idSession && estActif(c));
  if (enSession) return { compteCourant: enSession, verrouille: false, raisonVerrouillage: '' };
  return { compteCourant: comptes[0], verrouille: true, raisonVerrouillage: RAISON_DEMARRAGE };
}

/** The page's session storage, or null where reaching it throws. */
function stockageSession(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

// Storage errors are ignored: without a session key the next start simply asks for the PIN.

export function lireSession(stockage: Pick<Storage, 'getItem'> | null = stockageSession()): string | null {
  try {
    return stockage?.getItem(CLE_SESSION) ?? null;
  } catch {
    return null;
  }
}

export function ecrireSession(id: string, stockage: Pick<Storage, 'setItem'> | null = stockageSession()): void {
  try {
    stockage?.setItem(CLE_SESSION, id);
  } catch {
    // see above
  }
}

export function effacerSession(stockage: Pick<Storage, 'removeItem'> | null = stockageSession()): void {
  try {
    stockage?.removeItem(CLE_SESSION);
  } catch {
    // see above
  }
}

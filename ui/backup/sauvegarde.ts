// The encrypted backup: its content, its self-describing file (PBKDF2 key, AES-256-GCM) and the
// restore, which replaces every module store the file names in one transaction.
import { dernierJournalBrut, lireToutEnsemble, transactionEcriture } from '../core/base';
import { chiffrerAesGcm, dechiffrerAesGcm, octetsAleatoires } from '../core/crypto';
import { encoderBase64, enregistrerFichier } from '../core/hote/fichiers';
import { maintenant } from '../core/horloge';
import { identiteApplication } from '../core/identite';
import { ajouterJournalDansTransaction } from '../core/journal';
import { MODULES } from '../model/definitions';

export const ITERATIONS_SAUVEGARDE = 600000;
/** Passphrases of new backups: a short one is guessed quickly by whoever holds the file. */
export const LONGUEUR_MIN_PHRASE = 8;
/** Files made before the minimum rose to 8 characters must still open. */
export const LONGUEUR_MIN_PHRASE_RESTAURATION = 6;
export const MESSAGE_PHRASE_TROP_COURTE = 'La phrase de sauvegarde doit contenir au moins 8 caractères.';
export const MESSAGE_PHRASE_SECRETE_COURTE = 'La phrase secrète doit contenir au moins 8 caractères.';
export const MESSAGE_PHRASE_RESTAURATION_COURTE = 'La phrase secrète doit contenir au moins 6 caractères.';
export const MESSAGE_PHRASES_DIFFERENTES = 'Les deux phrases secrètes ne sont pas identiques.';
export const MESSAGE_RESTAURATION_INVALIDE = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
export const MESSAGE_ECHEC_SAUVEGARDE = 'Échec de la sauvegarde.';

// A crafted file must not keep the page deriving a key for hours.
const MAX_ITERATIONS = 10_000_000;

/** The plaintext: application, time of export, identity, then one record list per module store. */
export interface ContenuSauvegarde {
  application: string;
  exporte_le: string;
  structure: unknown;
  [table: string]: unknown;
}

export interface EnveloppeSauvegarde {
  version: 1;
  algorithme: 'AES-256-GCM';
  kdf: 'PBKDF2-SHA-256';
  iterations: number;
  sel: number[];
  iv: number[];
  donnees: number[];
}

export interface ResultatRestauration {
  tablesRestaurees: number;
  lignesRestaurees: number;
  structure?: Record<string, unknown>;
}

/** Records written so far out of the total, for a progress bar. */
export type Progression = (fait: number, total: number) => void;

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** "prj-sauvegarde-<ms>.mirelo.json" (`auto` for the automatic ones, so only those are ever pruned). */
export function nomFichierSauvegarde(ms: number, auto = false): string {
  return `${identiteApplication.prefixeProduit.toLowerCase()}-sauvegarde-${auto ? 'auto-' : ''}${ms}.mirelo.json`;
}

const estFormation = (fiche: unknown) => estObjet(fiche) && fiche.est_formation === true;

/**
 * Every module store as stored, with the given identity: real, example and training records alike,
 * so that a restored device keeps its practice too.
 */
export async function lireContenuSauvegarde(structure: unknown): Promise<ContenuSauvegarde> {
  const listes = await lireToutEnsemble(MODULES.map((m) => m.table));
  const contenu: ContenuSauvegarde = {
    application: identiteApplication.identifiantPaquet,
    exporte_le: maintenant().toISOString(),
    structure,
  };
  MODULES.forEach((m, i) => {
    contenu[m.table] = listes[i];
  });
  return contenu;
}

export async function chiffrerSauvegarde(
  contenu: unknown,
  phrase: string,
  iterations = ITERATIONS_SAUVEGARDE,
): Promise<EnveloppeSauvegarde> {
  if (typeof phrase !== 'string' || phrase.length < LONGUEUR_MIN_PHRASE) throw new Error(MESSAGE_PHRASE_TROP_COURTE);
  const sel = octetsAleatoires(16);
  const iv = octetsAleatoires(12);
  const clair = new TextEncoder().encode(JSON.stringify(contenu));
  const donnees = await chiffrerAesGcm(phrase, sel, iv, iterations, clair);
  return {
    version: 1,
    algorithme: 'AES-256-GCM',
    kdf: 'PBKDF2-SHA-256',
    iterations,
    sel: Array.from(sel),
    iv: Array.from(iv),
    donnees: Array.from(donnees),
  };
}

// "    0" to "    255": a byte array's element as the file's indentation writes it.
const LIGNES_OCTETS = Array.from({ length: 256 }, (_, o) => `    ${o}`);

function tableauOctets(octets: readonly number[]): string {
  return octets.length === 0 ? '[]' : `[\n${octets.map((o) => LIGNES_OCTETS[o]).join(',\n')}\n  ]`;
}

/**
 * The file's text, as JSON.stringify(enveloppe, null, 2) writes it (two-space indentation, each
 * number of the byte arrays on its own line), built directly: several times faster on large files.
 */
export function texteEnveloppe(e: EnveloppeSauvegarde): string {
  return [
    '{',
    `  "version": ${JSON.stringify(e.version)},`,
    `  "algorithme": ${JSON.stringify(e.algorithme)},`,
    `  "kdf": ${JSON.stringify(e.kdf)},`,
    `  "iterations": ${JSON.stringify(e.iterations)},`,
    `  "sel": ${tableauOctets(e.sel)},`,
    `  "iv": ${tableauOctets(e.iv)},`,
    `  "donnees": ${tableauOctets(e.donnees)}`,
    '}',
  ].join('\n');
}

function octets(valeur: unknown): Uint8Array<ArrayBuffer> {
  if (!Array.isArray(valeur) || !valeur.every((o) => Number.isInteger(o) && o >= 0 && o <= 255)) {
    throw new Error(MESSAGE_RESTAURATION_INVALIDE);
  }
  return Uint8Array.from(valeur);
}

/**
 * Opens an envelope with the passphrase; throws when the key does not open the data (wrong
 * passphrase, altered or truncated file) or the plaintext is not JSON. `version`, `algorithme`,
 * `kdf` and `application` are not checked; missing or 0 iterations mean 600,000.
 */
export async function dechiffrerSauvegarde(enveloppe: unknown, phrase: string): Promise<unknown> {
  if (!estObjet(enveloppe)) throw new Error(MESSAGE_RESTAURATION_INVALIDE);
  const iterations = enveloppe.iterations === undefined || enveloppe.iterations === 0 ? ITERATIONS_SAUVEGARDE : enveloppe.iterations;
  if (!Number.isInteger(iterations) || (iterations as number) < 1 || (iterations as number) > MAX_ITERATIONS) {
    throw new Error(MESSAGE_RESTAURATION_INVALIDE);
  }
  const iv = octets(enveloppe.iv);
  if (iv.length === 0) throw new Error(MESSAGE_RESTAURATION_INVALIDE);
  const clair = await dechiffrerAesGcm(phrase, octets(enveloppe.sel), iv, iterations as number, octets(enveloppe.donnees));
  return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(clair));
}

/**
 * Replaces each module store for which the content holds an array with exactly those records
 * (envelopes kept), stores an identity object under `parametres` "structure" and appends one
 * journal entry — all in one transaction, so a failure anywhere leaves every store as it was, and
 * is reported as the single restore error.
 */
export async function restaurerSauvegarde(
  contenu: unknown,
  utilisateur: string,
  progression?: Progression,
): Promise<ResultatRestauration> {
  if (!estObjet(contenu)) throw new Error(MESSAGE_RESTAURATION_INVALIDE);
  const tables = MODULES.map((m) => m.table).filter((t) => Array.isArray(contenu[t]));
  const structure = estObjet(contenu.structure) ? contenu.structure : undefined;
  const listes = tables.map((t) => contenu[t] as unknown[]);
  const total = listes.reduce((n, l) => n + l.length, 0);
  const stores = [...tables, ...(structure ? ['parametres'] : []), 'journal'];

  await transactionEcriture(stores, async (tx) => {
    const requetes: Promise<unknown>[] = [];
    const envoyer = <T>(requete: Promise<T>) => {
      requete.catch(() => {}); // awaited below; settled by the abort if a later request throws
      requetes.push(requete);
      return requete;
    };
    const dernier = envoyer(dernierJournalBrut(tx));
    let fait = 0;
    // Callbacks, not awaits, so that nothing but requests of `tx` is awaited in between.
    const pas = Math.max(1, Math.floor(total / 100));
    tables.forEach((table, i) => {
      const store = tx.objectStore(table);
      // This device's practice records survive a backup that does not hold them (older files left
      // training records out). Put back after the clear and the restored records: requests of one
      // store run in order, so a practice record the backup holds is not put back over it.
      const restaurees = new Set(listes[i].map((f) => (estObjet(f) ? f.id : undefined)));
      const aGarder = (f: unknown) => estFormation(f) && !restaurees.has((f as Record<string, unknown>).id);
      envoyer(store.getAll().then((avant) => Promise.all(avant.filter(aGarder).map((f) => store.put(f)))));
      envoyer(store.clear());
      for (const fiche of listes[i]) {
        envoyer(
          store.put(fiche).then(() => {
            fait++;
            if (progression && (fait % pas === 0 || fait === total)) progression(fait, total);
          }),
        );
      }
    });
    if (structure) envoyer(tx.objectStore('parametres').put({ cle: 'structure', valeur: structure }));
    await Promise.all(requetes);
    const details = `tables=${tables.length};lignes=${total}`;
    await ajouterJournalDansTransaction(tx, utilisateur, 'RESTAURATION_SAUVEGARDE', 'base_locale', details, dernier);
  }).catch(() => {
    throw new Error(MESSAGE_RESTAURATION_INVALIDE);
  });
  return { tablesRestaurees: tables.length, lignesRestaurees: total, ...(structure ? { structure } : {}) };
}

/** Outcome shown on the settings screen's message line. */
export interface ResultatAction {
  ok: boolean;
  message: string;
}

/**
 * Encrypts the content and saves the file through the host. Throws (before anything is saved)
 * when the passphrase is refused or encryption fails; a failed save is an outcome, not a throw.
 */
export async function enregistrerSauvegarde(contenu: ContenuSauvegarde, phrase: string, auto = false): Promise<ResultatAction> {
  const enveloppe = await chiffrerSauvegarde(contenu, phrase);
  const nom = nomFichierSauvegarde(maintenant().getTime(), auto);
  const enregistrement = await enregistrerFichier(nom, 'application/json', encoderBase64(texteEnveloppe(enveloppe)));
  if (!enregistrement.ok) return { ok: false, message: enregistrement.message };
  return { ok: true, message: `Sauvegarde chiffrée AES-256-GCM créée. ${enregistrement.message}` };
}

/**
 * Parses and decrypts a backup file's text; every failure becomes the single restore error, and
 * nothing is written.
 */
export async function ouvrirFichierSauvegarde(texte: string, phrase: string): Promise<unknown> {
  try {
    const contenu = await dechiffrerSauvegarde(JSON.parse(texte), phrase);
    if (!estObjet(contenu)) throw new Error(MESSAGE_RESTAURATION_INVALIDE);
    return contenu;
  } catch {
    throw new Error(MESSAGE_RESTAURATION_INVALIDE);
  }
}

/** What a decrypted backup holds, shown before its restore replaces anything. */
export interface ResumeSauvegarde {
  /** Time of the export as the file gives it, or null. */
  exporteLe: string | null;
  /** The organisation named in the file, or null. */
  organisation: string | null;
  /** Per module in order: the records the file holds, or null when it holds no list (the module is kept). */
  modules: { nom: string; fiches: number | null }[];
}

export function resumeSauvegarde(contenu: unknown): ResumeSauvegarde {
  const c = estObjet(contenu) ? contenu : {};
  const nom = estObjet(c.structure) ? c.structure.nomOrganisme : undefined;
  return {
    exporteLe: typeof c.exporte_le === 'string' && !Number.isNaN(Date.parse(c.exporte_le)) ? c.exporte_le : null,
    organisation: typeof nom === 'string' && nom.trim() !== '' ? nom : null,
    modules: MODULES.map((m) => ({ nom: m.nom, fiches: Array.isArray(c[m.table]) ? (c[m.table] as unknown[]).length : null })),
  };
}

// Sync packages: every non-training record with its version and the tombstone list, written to a
// file on one device and merged on another; records changed on both sides to the same version are
// queued as conflicts for the user.
import { ecrirePlusieurs, lireTout, lireToutEnsemble } from '../core/base';
import {
  appliquerTombstones,
  CLE_TOMBSTONES,
  type FicheModule,
  lireTombstones,
  marquerDonneesModifiees,
  type Tombstone,
} from '../core/fiches';
import { encoderBase64, enregistrerFichier } from '../core/hote/fichiers';
import { maintenant } from '../core/horloge';
import { identiteApplication } from '../core/identite';
import { MODULES } from '../model/definitions';
import { ajouterConflits, type ConflitSync, versionOuUn } from './conflits';
import type { Progression, ResultatAction } from './sauvegarde';

export const MESSAGE_PAQUET_INVALIDE = 'Fichier de synchronisation invalide.';

export interface PaquetSync {
  version_format: 1;
  appareil_emetteur: string;
  genere_le: string;
  tables: Record<string, FicheModule[]>;
  tombstones: Tombstone[];
}

export interface ResultatFusion {
  ajoutes: FicheModule[];
  remplaces: FicheModule[];
  conflits: ConflitSync[];
  /** Received records that failed the checks and were left out. */
  refusees: number;
}

export interface ResultatImport {
  ajoutes: number;
  remplaces: number;
  supprimes: number;
  conflits: number;
  refusees: number;
  message: string;
}

/** Ids that name parts of every JavaScript object: a record may not take them. */
const IDS_INTERDITS = new Set(['__proto__', 'constructor', 'prototype']);
/** Largest record accepted, as JSON text in UTF-8: what the LAN server takes for one record. */
export const TAILLE_MAX_FICHE = 1024 * 1024;

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function tailleUtf8(texte: string): number {
  // At most three bytes per UTF-16 unit: most records need no encoding to be known small enough.
  return texte.length * 3 <= TAILLE_MAX_FICHE ? texte.length : new TextEncoder().encode(texte).length;
}

/**
 * A received record as it may be stored, or null, checked as a LAN operation's record is: an id that is
 * a non-empty text other than `__proto__`, `constructor` or `prototype`, a version that is a positive
 * integer, and a JSON size within the record limit. A record without a version (older files) is
 * taken as version 1, so that a later package can still replace it.
 */
export function ficheRecue(r: unknown): FicheModule | null {
  if (!estObjet(r)) return null;
  if (typeof r.id !== 'string' || r.id === '' || IDS_INTERDITS.has(r.id)) return null;
  const v = r.version_enregistrement;
  if (v != null && !(Number.isSafeInteger(v) && (v as number) > 0)) return null;
  if (tailleUtf8(JSON.stringify(r)) > TAILLE_MAX_FICHE) return null;
  return (v == null ? { ...r, version_enregistrement: 1 } : r) as FicheModule;
}

// Two states of one record that differ only here are the same content (versions are compared apart).
const IGNORES_COMPARAISON = new Set(['modifie_le', 'op_uuid', 'version_enregistrement']);

/** "sync-prj-<ms>.json". */
export function nomFichierPaquet(ms: number): string {
  return `sync-${identiteApplication.prefixeProduit.toLowerCase()}-${ms}.json`;
}

function memeValeur(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ca = Object.keys(a);
  const cb = Object.keys(b);
  return (
    ca.length === cb.length &&
    ca.every((k) => Object.hasOwn(b, k) && memeValeur((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]))
  );
}

/** Whether two states of a record differ in a field other than `modifie_le` and `op_uuid`. */
export function contenusDifferents(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const champs = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const champ of champs) {
    if (IGNORES_COMPARAISON.has(champ)) continue;
    if (Object.hasOwn(a, champ) !== Object.hasOwn(b, champ) || !memeValeur(a[champ], b[champ])) return true;
  }
  return false;
}

/**
 * Decides, record by record in the package's order, what a package brings to one store: a record
 * missing here is added, a higher version replaces, the same version with other content is a
 * conflict, anything else (lower version, same content) is left. A received record that fails the
 * checks of `ficheRecue` is left and counted. A local record without a version counts as version 1.
 * Local tombstones are not consulted.
 */
export function fusionnerPaquet(locales: readonly FicheModule[], recues: readonly unknown[], table: string): ResultatFusion {
  const parId = new Map<string, FicheModule>(locales.map((f) => [f.id, f]));
  const resultat: ResultatFusion = { ajoutes: [], remplaces: [], conflits: [], refusees: 0 };
  for (const r of recues) {
    const recue = ficheRecue(r);
    if (!recue) {
      resultat.refusees++;
      continue;
    }
    const locale = parId.get(recue.id);
    const vl = locale ? versionOuUn(locale) : 0;
    const vr = recue.version_enregistrement as number;
    if (!locale) {
      resultat.ajoutes.push(recue);
    } else if (vr > vl) {
      resultat.remplaces.push(recue);
    } else if (vr === vl && contenusDifferents(locale, recue)) {
      resultat.conflits.push({ table, id: recue.id, local: locale, distant: recue, source: 'paquet' });
      continue;
    } else {
      continue;
    }
    // A later record of the same id in this package meets this one as the local state.
    parId.set(recue.id, recue);
  }
  return resultat;
}

/** The package of the given stores' records (training records left out) and tombstones. */
export function construirePaquet(
  listes: readonly (readonly FicheModule[])[],
  tombstones: readonly Tombstone[],
  appareil: string,
  genereLe: string,
): PaquetSync {
  const tables: Record<string, FicheModule[]> = {};
  MODULES.forEach((m, i) => {
    tables[m.table] = listes[i].filter((f) => f.est_formation !== true);
  });
  return { version_format: 1, appareil_emetteur: appareil, genere_le: genereLe, tables, tombstones: [...tombstones] };
}

// Informative only, never read on import: which kind of device wrote the package.
function nomAppareil(): string {
  const plateforme = (globalThis.navigator as { platform?: string } | undefined)?.platform;
  return `${identiteApplication.prefixeProduit}-${plateforme || 'appareil'}`.slice(0, 40);
}

/** Saves the package file through the host and says how many deletions it carries. */
export async function exporterPaquetSync(): Promise<ResultatAction> {
  const [meta, ...listes] = await lireToutEnsemble(['meta', ...MODULES.map((m) => m.table)]);
  const entree = (meta as { cle: string; valeur: unknown }[]).find((e) => e.cle === CLE_TOMBSTONES);
  const tombstones = Array.isArray(entree?.valeur) ? (entree.valeur as Tombstone[]) : [];
  const instant = maintenant();
  const paquet = construirePaquet(listes as FicheModule[][], tombstones, nomAppareil(), instant.toISOString());
  const texte = JSON.stringify(paquet, null, 2);
  const enregistrement = await enregistrerFichier(nomFichierPaquet(instant.getTime()), 'application/json', encoderBase64(texte));
  if (!enregistrement.ok) return { ok: false, message: enregistrement.message };
  const message = `Paquet de synchronisation exporté (incluant ${tombstones.length} suppression(s)). ${enregistrement.message}`;
  return { ok: true, message };
}

/**
 * Applies a package's tombstones, then merges its tables store by store (each store's writes in one
 * transaction, as they are: no version change, no journal entry) and queues the conflicts. Throws
 * the single package error; stores already merged stay merged, and importing again is harmless.
 */
export async function importerPaquetSync(
  texte: string,
  utilisateur: string,
  progression?: Progression,
): Promise<ResultatImport> {
  let paquet: unknown;
  try {
    paquet = JSON.parse(texte);
  } catch {
    throw new Error(MESSAGE_PAQUET_INVALIDE);
  }
  if (typeof paquet !== 'object' || paquet === null || Array.isArray(paquet)) throw new Error(MESSAGE_PAQUET_INVALIDE);
  const { tables, tombstones } = paquet as { tables?: unknown; tombstones?: unknown };
  const recues = MODULES.map((m) =>
    typeof tables === 'object' && tables !== null && Array.isArray((tables as Record<string, unknown>)[m.table])
      ? ((tables as Record<string, unknown>)[m.table] as unknown[])
      : undefined,
  );
  const total = recues.reduce((n, l) => n + (l?.length ?? 0), 0);
  const compte = { ajoutes: 0, remplaces: 0, supprimes: 0, refusees: 0 };
  const conflits: ConflitSync[] = [];
  let tombstonesModifies = false;
  try {
    if (Array.isArray(tombstones) && tombstones.length > 0) {
      const avant = JSON.stringify(await lireTombstones());
      compte.supprimes = await appliquerTombstones(tombstones as Tombstone[], utilisateur);
      tombstonesModifies = JSON.stringify(await lireTombstones()) !== avant;
    }
    let fait = 0;
    for (const [i, m] of MODULES.entries()) {
      const liste = recues[i];
      if (!liste) continue;
      const fusion = fusionnerPaquet(await lireTout<FicheModule>(m.table), liste, m.table);
      await ecrirePlusieurs(m.table, [...fusion.ajoutes, ...fusion.remplaces]);
      compte.ajoutes += fusion.ajoutes.length;
      compte.remplaces += fusion.remplaces.length;
      compte.refusees += fusion.refusees;
      conflits.push(...fusion.conflits);
      fait += liste.length;
      progression?.(fait, total);
    }
  } catch {
    throw new Error(MESSAGE_PAQUET_INVALIDE);
  } finally {
    // Conflicts of the stores merged before a failure still wait for the user.
    await ajouterConflits(conflits);
    // These writes leave no journal entry: the mark tells the LAN relay that the data changed.
    if (tombstonesModifies || compte.ajoutes + compte.remplaces > 0) await marquerDonneesModifiees().catch(() => {});
  }
  let message =
    `Synchronisation : ${compte.ajoutes} ajouté(s), ${compte.remplaces} mis à jour, ` +
    `${compte.supprimes} supprimé(s), ${conflits.length} conflit(s) à arbitrer.`;
  if (compte.refusees > 0) {
    message += ` ${compte.refusees} fiche(s) ignorée(s) : identifiant, version ou taille non valable.`;
  }
  return { ...compte, conflits: conflits.length, message };
}

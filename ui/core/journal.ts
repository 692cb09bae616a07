// The append-only audit journal: each entry's SHA-256 is chained to the one before it.
import { dernierJournalBrut, lireJournal, type TransactionEcriture, transactionEcriture } from './base';
import { nouvelUuid, sha256Hex } from './crypto';
import { maintenant } from './horloge';

export { empreinteSha256 } from './crypto';

export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

export interface ResultatVerification {
  intact: boolean;
  total: number;
  anomalieIndex?: number;
}

export const HASH_INITIAL = '0'.repeat(64);

/** The text whose SHA-256 is the entry's `hash_courant`; nothing is escaped. */
export function texteChaine(e: Omit<EntreeJournal, 'id' | 'hash_courant'>): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
}

/** An entry as stored: with `seq`, its position in the chain. */
export type EntreeJournalStockee = EntreeJournal & { seq: number };

/**
 * The entry that follows `dernier` (the last entry as stored, or undefined for the first),
 * ready to store. Pure apart from the clock, so a batch can chain its entries without a read.
 */
export function entreeSuivante(
  dernier: { horodatage?: unknown; hash_courant?: unknown; seq?: unknown } | undefined,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): EntreeJournalStockee {
  const instant = maintenant().toISOString();
  const precedent = dernier?.horodatage;
  // A clock set back (common after a power cut) must not sort the new entry before the last one.
  const horodatage = typeof precedent === 'string' && precedent > instant ? precedent : instant;
  const sansEmpreinte = {
    hash_precedent: typeof dernier?.hash_courant === 'string' ? dernier.hash_courant : HASH_INITIAL,
    horodatage,
    utilisateur,
    action,
    cible,
    details,
  };
  return {
    id: nouvelUuid(),
    ...sansEmpreinte,
    hash_courant: sha256Hex(texteChaine(sansEmpreinte)),
    seq: typeof dernier?.seq === 'number' ? dernier.seq + 1 : 0,
  };
}

// The last entry as stored, as this page last committed it; null when not known. A write can chain
// its entry to it before reading the stored one, provided it checks them equal in the same transaction.
let dernierRetenu: { entree: Record<string, unknown> | undefined } | null = null;

/** The last entry as this page last committed it (`entree` undefined: the journal was empty), or null. */
export function dernierJournalRetenu(): { entree: Record<string, unknown> | undefined } | null {
  return dernierRetenu;
}

/** Whether two entries as stored are the same entry at the same chain position. */
export function memeEntreeJournal(a: Record<string, unknown> | undefined, b: Record<string, unknown> | undefined): boolean {
  if (!a || !b) return a === b;
  return a.id === b.id && a.hash_courant === b.hash_courant && a.seq === b.seq && a.horodatage === b.horodatage;
}

/** Remembers `entree` as the last entry once `tx` commits; nothing is known meanwhile or if it aborts. */
export function retenirDernierJournal(tx: TransactionEcriture, entree: Record<string, unknown> | undefined): void {
  dernierRetenu = null;
  tx.done.then(
    () => {
      dernierRetenu = { entree };
    },
    () => {},
  );
}

/**
 * Appends one entry inside `tx`, which must cover `journal` and be read-write; reading the last
 * entry and adding the new one in the same transaction keeps concurrent appends from sharing a
 * `hash_precedent`. The digest is synchronous because nothing else may be awaited here.
 * `dernierLu` is the last entry already requested from `tx` by the caller.
 */
export async function ajouterJournalDansTransaction(
  tx: TransactionEcriture,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
  dernierLu?: Promise<Record<string, unknown> | undefined>,
): Promise<EntreeJournal> {
  const dernier = await (dernierLu ?? dernierJournalBrut(tx));
  const { seq, ...entree } = entreeSuivante(dernier, utilisateur, action, cible, details);
  await tx.objectStore('journal').add({ ...entree, seq });
  retenirDernierJournal(tx, { ...entree, seq });
  return entree;
}

/** Appends one entry in its own transaction and returns it. */
export function ajouterJournal(
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  return transactionEcriture(['journal'], (tx) =>
    ajouterJournalDansTransaction(tx, utilisateur, action, cible, details),
  );
}

/** Re-walks the chain; `anomalieIndex` is the chain position of the first bad entry. */
export async function verifierJournal(): Promise<ResultatVerification> {
  const entrees = await lireJournal<EntreeJournal>({ sens: 'asc' });
  let attendu = HASH_INITIAL;
  for (const [i, e] of entrees.entries()) {
    if (e.hash_precedent !== attendu || sha256Hex(texteChaine(e)) !== e.hash_courant) {
      return { intact: false, total: entrees.length, anomalieIndex: i };
    }
    attendu = e.hash_courant;
  }
  return { intact: true, total: entrees.length };
}

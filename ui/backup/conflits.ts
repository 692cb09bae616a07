// The queue of sync conflicts, in memory only (lost when the application closes), and their
// resolution: package conflicts are written here; LAN conflicts go through the resolver that the
// collaborator client sets while its session is open.
import { transactionEcriture } from '../core/base';
import type { FicheModule } from '../core/fiches';
import { nouvelUuid } from '../core/crypto';
import { maintenant } from '../core/horloge';
import { ajouterJournalDansTransaction } from '../core/journal';
import { moduleParTable } from '../model/definitions';

export interface ConflitSync {
  table: string;
  id: string;
  local: FicheModule;
  distant: FicheModule;
  source: 'paquet' | 'wifi';
}

export type ChoixConflit = 'local' | 'distant';

export interface ResultatResolution {
  ok: boolean;
  message: string;
}

/** Resolves a LAN conflict item through the collaborator's open LAN session. */
export type ResolveurWifi = (item: ConflitSync, choix: ChoixConflit) => Promise<ResultatResolution>;

let file: readonly ConflitSync[] = [];
const abonnes = new Set<(file: readonly ConflitSync[]) => void>();
let resolveurWifi: ResolveurWifi | null = null;

function changer(suivante: readonly ConflitSync[]) {
  file = suivante;
  for (const abonne of abonnes) abonne(file);
}

export const lireConflits = (): readonly ConflitSync[] => file;

/** Appends at the end of the queue, in arrival order. */
export function ajouterConflits(items: readonly ConflitSync[]): void {
  if (items.length > 0) changer([...file, ...items]);
}

/** "Reporter" and the back action: the whole queue goes, nothing is written. */
export function viderConflits(): void {
  if (file.length > 0) changer([]);
}

/** Calls `abonne` with the queue on every change; returns the unsubscription. */
export function ecouterConflits(abonne: (file: readonly ConflitSync[]) => void): () => void {
  abonnes.add(abonne);
  return () => abonnes.delete(abonne);
}

/** Set by the collaborator client while a LAN session is open; null when it closes. */
export function definirResolveurWifi(resolveur: ResolveurWifi | null): void {
  resolveurWifi = resolveur;
}

/** A record's version, 1 when missing. */
export const versionOuUn = (f: Record<string, unknown>) =>
  typeof f.version_enregistrement === 'number' && Number.isFinite(f.version_enregistrement) ? f.version_enregistrement : 1;

/**
 * Writes the chosen state above both versions, with a new operation id, straight into the store (no
 * tombstone removed) with its journal entry in the same transaction.
 */
async function resoudreLocalement(item: ConflitSync, choix: ChoixConflit, utilisateur: string): Promise<ResultatResolution> {
  if (!moduleParTable(item.table)) throw new Error(`Table inconnue : ${item.table}`);
  const nouvelleVersion = Math.max(versionOuUn(item.local), versionOuUn(item.distant)) + 1;
  const fiche: FicheModule = {
    ...item[choix],
    version_enregistrement: nouvelleVersion,
    op_uuid: nouvelUuid(),
    modifie_le: maintenant().toISOString(),
  };
  await transactionEcriture([item.table, 'journal'], async (tx) => {
    await tx.objectStore(item.table).put(fiche);
    const action = choix === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT';
    await ajouterJournalDansTransaction(tx, utilisateur, action, `${item.table}:${item.id}`, `version=${nouvelleVersion}`);
  });
  const issue = choix === 'local' ? 'version locale conservée' : 'version distante appliquée';
  return { ok: true, message: `Conflit résolu sur ${item.id.slice(0, 10)} (${issue}).` };
}

/**
 * Applies the choice, then the item leaves the queue. A failure keeps it queued, so that a conflict
 * is never dropped unresolved.
 */
export async function resoudreConflit(
  item: ConflitSync,
  choix: ChoixConflit,
  utilisateur = 'proprietaire',
): Promise<ResultatResolution> {
  let resultat: ResultatResolution;
  try {
    // A LAN item belongs to the owner's server: never written here, even with the session closed.
    if (item.source === 'wifi') {
      resultat = resolveurWifi ? await resolveurWifi(item, choix) : { ok: false, message: 'Session Wi-Fi non active.' };
    } else {
      resultat = await resoudreLocalement(item, choix, utilisateur);
    }
  } catch (e) {
    resultat = { ok: false, message: `Résolution du conflit impossible : ${e instanceof Error ? e.message : String(e)}` };
  }
  if (resultat.ok) changer(file.filter((x) => x !== item));
  return resultat;
}

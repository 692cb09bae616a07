// The queue of sync conflicts and their resolution: package conflicts are kept in `meta` until
// resolved, across restarts, and written here once resolved; LAN conflicts live in memory and go
// through the resolver that the collaborator client sets while its session is open.
import { ecrire, lire, transactionEcriture } from '../core/base';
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

/** `meta` key of the package conflicts waiting for the user. */
export const CLE_CONFLITS = 'conflits_sync';

let file: readonly ConflitSync[] = [];
const abonnes = new Set<(file: readonly ConflitSync[]) => void>();
let resolveurWifi: ResolveurWifi | null = null;
// Writes of the kept queue, one after the other, so the last state is the one stored.
let stockage: Promise<unknown> = Promise.resolve();
// The stored queue was read back at start-up: until then a write would replace it unread.
let charge = false;

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const estConflitPaquet = (c: unknown): c is ConflitSync =>
  estObjet(c) &&
  c.source === 'paquet' &&
  typeof c.table === 'string' &&
  typeof c.id === 'string' &&
  estObjet(c.local) &&
  estObjet(c.distant);
const memeFiche = (a: ConflitSync, b: ConflitSync) => a.table === b.table && a.id === b.id && a.source === b.source;

/** Replaces the queue; resolves once it is stored (a failed write leaves the queue in memory only). */
function changer(suivante: readonly ConflitSync[], garder = true): Promise<unknown> {
  file = suivante;
  if (garder && charge) {
    const paquets = suivante.filter((c) => c.source === 'paquet');
    stockage = stockage.then(() => ecrire('meta', { cle: CLE_CONFLITS, valeur: paquets })).catch(() => {});
  }
  for (const abonne of abonnes) abonne(file);
  return stockage;
}

export const lireConflits = (): readonly ConflitSync[] => file;

/**
 * Appends at the end of the queue, in arrival order. A record already queued (the same package
 * imported again) keeps its place and takes the newer competing state.
 */
export function ajouterConflits(items: readonly ConflitSync[]): Promise<unknown> {
  if (items.length === 0) return stockage;
  const suivante = [...file];
  for (const item of items) {
    const i = suivante.findIndex((c) => memeFiche(c, item));
    if (i >= 0) suivante[i] = item;
    else suivante.push(item);
  }
  return changer(suivante);
}

/** At start-up: the package conflicts left unresolved, before any that arrived meanwhile. */
export async function chargerConflits(): Promise<void> {
  try {
    const stockee = await lire<{ valeur?: unknown }>('meta', CLE_CONFLITS);
    const gardes = Array.isArray(stockee?.valeur) ? stockee.valeur.filter(estConflitPaquet) : [];
    const arrives = file.filter((c) => !gardes.some((g) => memeFiche(g, c)));
    charge = true;
    await changer([...gardes, ...arrives], arrives.length > 0);
  } finally {
    charge = true;
  }
}

/** Test seam: the queue in memory forgotten and not yet read back, as after a restart. */
export function oublierConflitsEnMemoire(): void {
  file = [];
  charge = false;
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
  if (resultat.ok) await changer(file.filter((x) => x !== item));
  return resultat;
}

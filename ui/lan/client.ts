// The collaborator's side of LAN sharing: requests to the owner's server, the offline queue and
// the signed-in state of the page. Everything here speaks to the page's own origin.
import { nouvelUuid } from '../core/crypto';
import { maintenant } from '../core/horloge';
import { MODULES } from '../model/definitions';
import { genererSel, hacherSecret } from '../accounts';

export const CLE_JETON = 'mirelo-wifi-secondary-token';
export const CLE_FILE = 'mirelo-wifi-offline-queue';

export const MESSAGE_RESEAU_LECTURE = 'Réseau Wi-Fi temporairement inaccessible.';
export const MESSAGE_HORS_LIGNE_ENVOI = 'Hors ligne : opération mise en attente de synchronisation.';
export const MESSAGE_HORS_LIGNE_FILE =
  'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';
export const MESSAGE_CONFLIT_409 = 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.';

export type Fiche = Record<string, unknown>;
export type Tables = Record<string, Fiche[]>;

/** An operation as sent to "/api/wifi/mutate" and kept in the offline queue. */
export interface OperationCollaborateur {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: Fiche;
  id?: string;
  base_version?: number;
  cree_le: string;
}

/** What the module screen asks: a record to write or an id to delete. */
export interface DemandeOperation {
  type: 'upsert' | 'delete';
  table: string;
  record?: Fiche;
  id?: string;
  base_version?: number;
}

/** A version conflict the server answered with 409, for the conflict dialog. */
export interface ConflitWifi {
  table: string;
  id: string;
  local: Fiche;
  distant: Fiche;
  source: 'wifi';
}

export interface ReponseWifi {
  ok?: boolean;
  erreur?: string;
  revoque?: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  current?: Fiche | null;
  [cle: string]: unknown;
}

export function libelleAppareil(agent: string): string {
  const ua = agent.toLowerCase();
  if (ua.includes('android')) return 'Téléphone / Tablette Android';
  if (ua.includes('iphone') || ua.includes('ipad') || ua.includes('ios')) return 'iPhone / iPad';
  if (ua.includes('windows')) return 'Ordinateur Windows';
  if (ua.includes('mac')) return 'Ordinateur Mac';
  return 'Navigateur collaborateur';
}

// Storage failures are ignored: a queue that cannot be read is empty.
function stockage(type: 'localStorage' | 'sessionStorage'): Storage | null {
  try {
    return globalThis[type] ?? null;
  } catch {
    return null;
  }
}
function lireCle(type: 'localStorage' | 'sessionStorage', cle: string): string | null {
  try {
    return stockage(type)?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}
function ecrireCle(type: 'localStorage' | 'sessionStorage', cle: string, valeur: string | null): void {
  try {
    if (valeur === null) stockage(type)?.removeItem(cle);
    else stockage(type)?.setItem(cle, valeur);
  } catch {
    // ignored: the page keeps working from memory
  }
}

export const lireJeton = () => lireCle('sessionStorage', CLE_JETON) ?? '';
export const ecrireJeton = (jeton: string | null) => ecrireCle('sessionStorage', CLE_JETON, jeton);

export function lireFile(): OperationCollaborateur[] {
  try {
    const file: unknown = JSON.parse(lireCle('localStorage', CLE_FILE) ?? '[]');
    return Array.isArray(file) ? file : [];
  } catch {
    return [];
  }
}
export const ecrireFile = (file: readonly OperationCollaborateur[]) =>
  ecrireCle('localStorage', CLE_FILE, JSON.stringify(file));

/** The operation appended; an entry with the same op_uuid leaves its place for it. */
export function ajouterALaFile(file: readonly OperationCollaborateur[], op: OperationCollaborateur) {
  return [...file.filter((o) => o.op_uuid !== op.op_uuid), op];
}

/** Applies operations to tables in order: an upsert replaces by id or goes first; a delete removes. */
export function appliquerOperations(tables: Readonly<Tables>, ops: readonly OperationCollaborateur[]): Tables {
  const resultat: Tables = { ...tables };
  for (const op of ops) {
    const liste = resultat[op.table] ?? [];
    if (op.type === 'upsert' && op.record) {
      const i = liste.findIndex((f) => f.id === op.record?.id);
      resultat[op.table] = i === -1 ? [op.record, ...liste] : liste.map((f, j) => (j === i ? op.record! : f));
    } else if (op.type === 'delete' && op.id !== undefined) {
      resultat[op.table] = liste.filter((f) => f.id !== op.id);
    }
  }
  return resultat;
}

/** The server's tables (the five module stores, each copied) with the queue laid over them. */
export function tablesAvecFile(serveur: unknown, file: readonly OperationCollaborateur[]): Tables {
  const source = (typeof serveur === 'object' && serveur !== null ? serveur : {}) as Record<string, unknown>;
  const tables: Tables = {};
  for (const m of MODULES) tables[m.table] = Array.isArray(source[m.table]) ? [...(source[m.table] as Fiche[])] : [];
  return appliquerOperations(tables, file);
}

export function construireOperation(d: DemandeOperation): OperationCollaborateur {
  const opUuid = typeof d.record?.op_uuid === 'string' && d.record.op_uuid !== '' ? d.record.op_uuid : nouvelUuid();
  return {
    op_uuid: opUuid,
    type: d.type,
    table: d.table,
    ...(d.type === 'upsert' ? { record: d.record } : { id: d.id }),
    ...(d.base_version !== undefined ? { base_version: d.base_version } : {}),
    cree_le: maintenant().toISOString(),
  };
}

// ---- Requests ----

type Fetch = typeof fetch;
let fetchWifi: Fetch = (...args) => fetch(...args);

/** Test seam: the function every request goes through. */
export function utiliserFetchWifi(f: Fetch | null): void {
  fetchWifi = f ?? ((...args) => fetch(...args));
  dernierSnapshot = null;
}

const enJson = async (r: Response): Promise<ReponseWifi> => {
  try {
    return (await r.json()) as ReponseWifi;
  } catch {
    return { ok: false };
  }
};

function posterJson(chemin: string, corps: unknown, jeton?: string): Promise<Response> {
  return fetchWifi(chemin, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      Accept: 'application/json',
      ...(jeton ? { Authorization: `Bearer ${jeton}` } : {}),
    },
    body: JSON.stringify(corps),
    cache: 'no-store',
  });
}

export async function rejoindreEquipe(code: string, deviceLabel: string): Promise<ReponseWifi> {
  return enJson(await posterJson('/api/wifi/rejoindre', { code: code.trim(), device_label: deviceLabel }));
}

export async function lireSelCollaborateur(identifiant: string): Promise<ReponseWifi> {
  const id = encodeURIComponent(identifiant.trim().toLowerCase());
  return enJson(await fetchWifi(`/api/wifi/salt?identifiant=${id}`, { cache: 'no-store' }));
}

export interface DemandeConnexion {
  identifiant: string;
  sel: string;
  pin: string;
  motDePasse: string;
  codeInvite: string;
  nouveauPin: string;
  nouveauMotDePasse: string;
  deviceLabel: string;
}

/** Digests are computed here: PINs and passwords never leave the browser. */
export async function connecterCollaborateur(d: DemandeConnexion): Promise<ReponseWifi> {
  const pinHash = await hacherSecret(d.pin, d.sel);
  const mdpHash = d.motDePasse ? await hacherSecret(d.motDePasse, d.sel) : '';
  let nouveauSel = '';
  let nouveauPinHash = '';
  let nouveauMdpHash = '';
  if (/^\d{6}$/.test(d.nouveauPin)) {
    nouveauSel = genererSel(16);
    nouveauPinHash = await hacherSecret(d.nouveauPin, nouveauSel);
    if (d.nouveauMotDePasse.length >= 6) nouveauMdpHash = await hacherSecret(d.nouveauMotDePasse, nouveauSel);
  }
  const reponse = await enJson(
    await posterJson('/api/wifi/login', {
      identifiant: d.identifiant.trim().toLowerCase(),
      pin_hash_hex: pinHash,
      mot_de_passe_hash_hex: mdpHash,
      code_invite: d.codeInvite,
      nouveau_sel_hex: nouveauSel,
      nouveau_pin_hash_hex: nouveauPinHash,
      nouveau_mdp_hash_hex: nouveauMdpHash,
      device_label: d.deviceLabel,
    }),
  );
  if (reponse.ok && typeof reponse.token === 'string' && reponse.token) ecrireJeton(reponse.token);
  return reponse;
}

// The last snapshot answer and its tag: a poll with nothing new gets 304 and reuses it.
let dernierSnapshot: { jeton: string; etag: string; reponse: ReponseWifi } | null = null;

export async function lireSnapshotWifi(jeton: string): Promise<ReponseWifi> {
  try {
    const precedent = dernierSnapshot?.jeton === jeton ? dernierSnapshot : null;
    const r = await fetchWifi('/api/wifi/snapshot', {
      headers: {
        Authorization: `Bearer ${jeton}`,
        Accept: 'application/json',
        ...(precedent ? { 'If-None-Match': precedent.etag } : {}),
      },
      cache: 'no-store',
    });
    if (r.status === 304 && precedent) return precedent.reponse;
    if (r.status === 401 || r.status === 403) {
      const corps = await enJson(r);
      return { ok: false, revoque: true, erreur: corps.erreur || 'Session expirée ou révoquée par le Propriétaire.' };
    }
    const reponse = await enJson(r);
    const etag = r.headers.get('etag');
    dernierSnapshot = r.ok && etag ? { jeton, etag, reponse } : null;
    return reponse;
  } catch {
    return { ok: false, erreur: MESSAGE_RESEAU_LECTURE };
  }
}

export async function envoyerMutationWifi(
  jeton: string,
  op: OperationCollaborateur,
  force = false,
): Promise<ReponseWifi> {
  let r: Response;
  try {
    r = await posterJson('/api/wifi/mutate', { ...op, force }, jeton);
  } catch {
    return { ok: false, horsLigne: true, erreur: MESSAGE_HORS_LIGNE_ENVOI };
  }
  const corps = await enJson(r);
  if (r.status === 401) return { ok: false, revoque: true, erreur: corps.erreur || 'Session révoquée ou expirée.' };
  if (r.status === 403) return { ok: false, erreur: corps.erreur || 'Action refusée pour votre rôle.' };
  if (r.status === 409) {
    return { ok: false, conflit: true, current: corps.current, revision: corps.revision, erreur: corps.erreur || 'Conflit de version.' };
  }
  return corps;
}

export async function deconnecterCollaborateur(jeton: string): Promise<void> {
  ecrireJeton(null);
  try {
    await posterJson('/api/wifi/logout', {}, jeton);
  } catch {
    // ignored: the token is gone from this tab either way
  }
}

// Driving the host's LAN server. The desktop answers JSON text; the mobile shell
// wraps the same text in a `json` member. Without a host the page gets neutral answers.
import {
  detecterHote,
  detecterHoteMobile,
  type HoteBureau,
  type PluginMireloNative,
  type ResultatOk,
} from './detection';

export const PORT_WIFI_DEFAUT = 47820;

export interface SessionWifi {
  token: string;
  compte_id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  device_label: string;
  cree_le_ms: number;
  derniere_activite_ms: number;
  expire_le_ms: number;
  revoquee: boolean;
}

export interface EtatServeurWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: SessionWifi[];
  revision: number;
}

export type OperationWifi =
  | { op_uuid: string; type: 'upsert'; table: string; record: Record<string, unknown>; utilisateur: string }
  | { op_uuid: string; type: 'delete'; table: string; id: string; utilisateur: string };

export interface ResultatTirage {
  mutations: OperationWifi[];
  // Whole lists changed on the server since the last pull, else null (absent without a host).
  comptes_maj?: Record<string, unknown>[] | null;
  invitations_maj?: Record<string, unknown>[] | null;
  sessions: SessionWifi[];
  revision: number;
  /** The number of the last operation handed, to acknowledge once they are stored (absent: no acknowledgement). */
  curseur?: number;
}

/** What the server refused or did that the owner should see; nothing secret in it. */
export interface EvenementServeurWifi {
  horodatage_ms: number;
  /** "blocage", "saturation", "indisponible", "revocation", "demarrage" or "arret". */
  type: string;
  /** The peer's address, "" when none. */
  adresse: string;
  /** The account's identifier, "" when none. */
  compte: string;
  detail: string;
}

export interface ResultatPousse {
  ok: boolean;
  revision: number;
}

export const etatServeurArrete: Readonly<EtatServeurWifi> = Object.freeze({
  actif: false,
  ip: '127.0.0.1',
  port: PORT_WIFI_DEFAUT,
  url_base: '',
  sessions: [],
  revision: 0,
});

// A fresh copy, so that no caller can change the shared constant through its list.
const arrete = (url_base = ''): EtatServeurWifi => ({ ...etatServeurArrete, sessions: [], url_base });

const analyser = <T>(texte: unknown): T => JSON.parse(String(texte)) as T;

async function parHote<T>(
  bureau: (hote: HoteBureau) => Promise<T>,
  mobile: (plugin: PluginMireloNative) => Promise<T>,
  sansHote: () => T,
): Promise<T> {
  const hote = detecterHote();
  if (hote) return bureau(hote);
  const plugin = detecterHoteMobile();
  if (plugin) return mobile(plugin);
  return sansHote();
}

export function demarrerServeurWifi(snapshotJson: string, port = PORT_WIFI_DEFAUT): Promise<EtatServeurWifi> {
  return parHote(
    async (h) => analyser(await h.invoke('demarrer_serveur_wifi', { port, snapshotJson })),
    async (p) => analyser((await p.startWifiServer({ port, snapshotJson })).json),
    () => arrete(location.origin),
  );
}

export function arreterServeurWifi(): Promise<ResultatOk> {
  return parHote(
    async (h) => {
      await h.invoke('arreter_serveur_wifi', {});
      return { ok: true };
    },
    (p) => p.stopWifiServer({}),
    () => ({ ok: true }),
  );
}

// The status is only shown, so a failure reads as a stopped server.
export async function lireEtatServeurWifi(): Promise<EtatServeurWifi> {
  try {
    return await parHote(
      async (h) => analyser(await h.invoke('etat_serveur_wifi', {})),
      async (p) => analyser((await p.wifiServerStatus({})).json),
      () => arrete(),
    );
  } catch {
    return arrete();
  }
}

export function pousserSnapshotWifi(snapshotJson: string): Promise<ResultatPousse> {
  return parHote(
    async (h) => analyser(await h.invoke('maj_snapshot_wifi', { snapshotJson })),
    async (p) => analyser((await p.updateWifiSnapshot({ snapshotJson })).json),
    () => ({ ok: false, revision: 0 }),
  );
}

/** What the owner just wrote for collaborators' operations, without the full snapshot. */
export interface FichesProprietaire {
  operations: (
    | { type: 'upsert'; table: string; record: Record<string, unknown> }
    | { type: 'delete'; table: string; id: string }
  )[];
  tombstones: unknown[];
}

/** False when the host cannot take records alone (the mobile shell): push the snapshot instead. */
export function pousserFichesWifi(fiches: FichesProprietaire): Promise<boolean> {
  return parHote(
    async (h) => analyser<ResultatPousse>(await h.invoke('maj_fiches_wifi', { deltaJson: JSON.stringify(fiches) })).ok,
    async () => false,
    () => false,
  );
}

/**
 * The pending operations, after acknowledging those up to `acquitter` (the `curseur` of an earlier
 * pull whose operations are stored here): the server keeps every operation until acknowledged.
 */
export function tirerMutationsWifi(acquitter?: number): Promise<ResultatTirage> {
  const args = acquitter === undefined ? {} : { acquitter };
  return parHote(
    async (h) => analyser(await h.invoke('tirer_mutations_wifi', args)),
    async (p) => analyser((await p.pullWifiMutations(args)).json),
    () => ({ mutations: [], sessions: [], revision: 0 }),
  );
}

export const MESSAGE_ENREGISTREMENT_IMPOSSIBLE = "Enregistrement impossible sur l'appareil maître.";

/** Rejects when the host did not revoke the session for good: the screen must not say it did. */
export async function revoquerSessionWifi(token: string): Promise<ResultatOk> {
  const resultat = await parHote(
    async (h) => {
      await h.invoke('revoquer_session_wifi', { token });
      return { ok: true };
    },
    (p) => p.revokeWifiSession({ token }),
    () => ({ ok: true }),
  );
  if (!resultat.ok) {
    const erreur = (resultat as { erreur?: unknown }).erreur;
    throw new Error(typeof erreur === 'string' && erreur !== '' ? erreur : MESSAGE_ENREGISTREMENT_IMPOSSIBLE);
  }
  return resultat;
}

/** The server's recent events, oldest first. Only shown, so any failure, the mobile shell
 *  or no host at all read as none. */
export async function lireJournalServeurWifi(): Promise<EvenementServeurWifi[]> {
  try {
    const liste = await parHote<unknown>(
      async (h) => analyser(await h.invoke('journal_serveur_wifi', {})),
      async () => [],
      () => [],
    );
    return Array.isArray(liste) ? (liste as EvenementServeurWifi[]) : [];
  } catch {
    return [];
  }
}

// Collaborator side of LAN sharing: telling whether this page was served by an owner's LAN server.
import { hotePresent } from '../core/hote/detection';

/** Outcome of the detection: collaborator page or not, with the server's information and the invite code when known. */
export interface ResultatDetection {
  estSecondaire: boolean;
  serveur?: unknown;
  inviteParam?: string;
}

/** Inputs of the detection; the page's own are used for those left out (tests pass their own). */
export interface EnvironnementDetection {
  hotePresent?: () => boolean;
  /** The page's address (only its path and query are read). */
  adresse?: string | URL;
  /** Whether the page carries the LAN server's marker meta element. */
  marqueurPresent?: () => boolean;
  fetch?: typeof fetch;
}

const CHEMIN_REJOINDRE = '/rejoindre-equipe';

function marqueurDeLaPage(): boolean {
  return typeof document !== 'undefined' && document.querySelector('meta[name="mirelo-wifi-host"]') !== null;
}

/**
 * Whether this page is a collaborator's: the owner's window (a host, no join link) never is; a page
 * with neither the server's marker nor a join link never is; otherwise the server's info decides.
 */
export async function detecterModeCollaborateur(env: EnvironnementDetection = {}): Promise<ResultatDetection> {
  const adresse = new URL(String(env.adresse ?? globalThis.location?.href ?? 'http://localhost/'));
  const inviteParam = (adresse.searchParams.get('invite') ?? '').trim();
  const cheminRejoindre = adresse.pathname.includes(CHEMIN_REJOINDRE);
  const lienRejoindre = cheminRejoindre || inviteParam !== '';
  const marqueur = (env.marqueurPresent ?? marqueurDeLaPage)();

  if (!lienRejoindre && ((env.hotePresent ?? hotePresent)() || !marqueur)) return { estSecondaire: false };

  // Without a positive answer from the server, only a join link makes this a collaborator page.
  const selonLien = (): ResultatDetection =>
    lienRejoindre ? { estSecondaire: true, ...(inviteParam ? { inviteParam } : {}) } : { estSecondaire: false };
  try {
    const reponse = await (env.fetch ?? fetch)('/api/wifi/info', {
      headers: { Accept: 'application/json' },
      cache: 'no-store',
    });
    if (!reponse.ok) return selonLien();
    if (!(reponse.headers.get('content-type') ?? '').includes('application/json')) return { estSecondaire: false };
    const info: unknown = await reponse.json();
    if (typeof info === 'object' && info !== null && (info as { mode_principal?: unknown }).mode_principal === true) {
      return { estSecondaire: true, serveur: info, ...(inviteParam ? { inviteParam } : {}) };
    }
    return selonLien();
  } catch {
    return selonLien();
  }
}

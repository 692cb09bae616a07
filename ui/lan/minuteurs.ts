// A signed-in collaborator's timers: sync every 4 s, and sign-out after 5 minutes without a
// pointer or key press, or when the page comes back after 5 minutes in the background.
import type { SessionCollaborateur } from './session';

export const PERIODE_SYNC_MS = 4_000;
export const PERIODE_INACTIVITE_MS = 15_000;
export const DELAI_INACTIVITE_MS = 300_000;

export function demarrerMinuteurs(session: SessionCollaborateur, maintenant: () => number = Date.now): () => void {
  let derniereActivite = maintenant();
  let cacheeDepuis: number | null = null;
  const activite = () => {
    derniereActivite = maintenant();
  };
  const sync = setInterval(() => void session.synchroniser(), PERIODE_SYNC_MS);
  const veille = setInterval(() => {
    if (maintenant() - derniereActivite >= DELAI_INACTIVITE_MS) {
      void session.deconnecter("Session Wi-Fi expirée après 5 minutes d'inactivité.");
    }
  }, PERIODE_INACTIVITE_MS);
  const visibilite = () => {
    if (document.visibilityState === 'hidden') {
      cacheeDepuis = maintenant();
    } else if (cacheeDepuis !== null) {
      const absente = maintenant() - cacheeDepuis;
      cacheeDepuis = null;
      if (absente >= DELAI_INACTIVITE_MS) void session.deconnecter("Session Wi-Fi fermée après 5 minutes d'inactivité.");
    }
  };
  document.addEventListener('pointerdown', activite, true);
  document.addEventListener('keydown', activite, true);
  document.addEventListener('visibilitychange', visibilite);
  return () => {
    clearInterval(sync);
    clearInterval(veille);
    document.removeEventListener('pointerdown', activite, true);
    document.removeEventListener('keydown', activite, true);
    document.removeEventListener('visibilitychange', visibilite);
  };
}

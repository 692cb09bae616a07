// Inactivity and background watch of an unlocked session: it asks for a lock, once, with its reason.
import { maintenant } from '../core/horloge';

export const DELAI_INACTIVITE_MS = 900_000;
export const INTERVALLE_VERIFICATION_MS = 15_000;

export const RAISON_INACTIVITE = "Verrouillage automatique après 15 minutes d'inactivité.";
export const RAISON_ARRIERE_PLAN = 'Verrouillage automatique après 15 minutes en arrière-plan.';

type Cible = Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;

/** Where the watch gets time, its periodic check and its events; tests give their own. */
export interface EnvironnementVeille {
  maintenant: () => number;
  /** Runs `fn` every `ms`; returns what stops it. */
  repeter: (fn: () => void, ms: number) => () => void;
  /** Receives the pointer and key presses. */
  fenetre: Cible;
  /** Tells whether the page is hidden and when that changes. */
  document: Cible & { readonly hidden: boolean };
}

export function environnementPage(): EnvironnementVeille {
  return {
    maintenant: () => maintenant().getTime(),
    repeter: (fn, ms) => {
      const id = setInterval(fn, ms);
      return () => clearInterval(id);
    },
    fenetre: window,
    document,
  };
}

// Capture phase: a control that stops propagation still counts as activity.
const CAPTURE = { capture: true } as const;
const PRESSIONS = ['pointerdown', 'keydown'] as const;

/**
 * Starts watching from now: `verrouiller` is called once, with its reason, after `delaiMs` without a
 * press (noticed at the next periodic check) or when the page comes back after `delaiMs` or more
 * hidden. Returns what stops the watch; it also stops by itself once it has asked for the lock.
 */
export function demarrerVeille(
  verrouiller: (raison: string) => void,
  env: EnvironnementVeille = environnementPage(),
  delaiMs = DELAI_INACTIVITE_MS,
): () => void {
  let derniereActivite = env.maintenant();
  let cacheeDepuis: number | null = env.document.hidden ? derniereActivite : null;

  const activite = () => {
    derniereActivite = env.maintenant();
  };
  const declencher = (raison: string) => {
    arreter();
    verrouiller(raison);
  };
  const verifier = () => {
    if (env.maintenant() - derniereActivite >= delaiMs) declencher(RAISON_INACTIVITE);
  };
  const visibilite = () => {
    if (env.document.hidden) {
      cacheeDepuis = env.maintenant();
      return;
    }
    const depuis = cacheeDepuis;
    cacheeDepuis = null;
    if (depuis !== null && env.maintenant() - depuis >= delaiMs) declencher(RAISON_ARRIERE_PLAN);
  };

  for (const type of PRESSIONS) env.fenetre.addEventListener(type, activite, CAPTURE);
  env.document.addEventListener('visibilitychange', visibilite);
  const arreterVerification = env.repeter(verifier, INTERVALLE_VERIFICATION_MS);

  let arretee = false;
  function arreter() {
    if (arretee) return;
    arretee = true;
    arreterVerification();
    for (const type of PRESSIONS) env.fenetre.removeEventListener(type, activite, CAPTURE);
    env.document.removeEventListener('visibilitychange', visibilite);
  }
  return arreter;
}

// The desktop's system notifications: the page asks, the window shows them and, when one is
// clicked, brings itself to the front and sends the page an event.
import type { HoteBureau } from './detection';

/** Dispatched on the page's window when the user clicks a reminder. */
export const EVENEMENT_OUVRIR_ACCUEIL = 'mirelo-ouvrir-accueil';

/** Shows one notification with this text; rejects with the host's French text. */
export async function notifierEcheances(hote: HoteBureau, texte: string): Promise<void> {
  await hote.invoke('notifier_echeances', { texte });
}

/** Calls `action` on each click of a reminder; returns the function that stops listening. */
export function ecouterOuvertureAccueil(action: () => void): () => void {
  window.addEventListener(EVENEMENT_OUVRIR_ACCUEIL, action);
  return () => window.removeEventListener(EVENEMENT_OUVRIR_ACCUEIL, action);
}

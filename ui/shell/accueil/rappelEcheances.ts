// The desktop's daily reminder of due dates: from the owner's first unlock of the run, then
// whenever the day has changed while the program runs. Only the desktop window's bridge shows it.
import { useEffect, useRef } from 'preact/hooks';
import { detecterHote } from '../../core/hote/detection';
import { notifierEcheances } from '../../core/hote/notifications';
import { maintenant } from '../../core/horloge';
import { jourRappel, lireRappelsActifs, texteRappel } from '../../core/rappels';
import { stockageLocal } from '../../core/theme';
import { lireAFaire } from './lectureAFaire';

/** How often the day is looked at while the program runs. */
export const INTERVALLE_RAPPEL_MS = 15 * 60 * 1000;

/**
 * Sends today's reminder unless it was given today (`suivi.jour`), reminders are off on this
 * device or no desktop window carries the page; resolves with the text sent, if any.
 */
export async function rappelerEcheances(suivi: { jour: string | null }): Promise<string | null> {
  const hote = detecterHote();
  if (!hote || !lireRappelsActifs(stockageLocal())) return null;
  const jour = jourRappel(maintenant());
  if (suivi.jour === jour) return null;
  suivi.jour = jour; // before the reads: a check meanwhile gives nothing twice
  try {
    const texte = texteRappel(await lireAFaire(false));
    if (texte) await notifierEcheances(hote, texte);
    return texte;
  } catch (e) {
    suivi.jour = null; // tried again at the next check
    throw e;
  }
}

/** Once `arme` holds, reminds at once and then once a day. */
export function useRappelEcheances(arme: boolean): void {
  const suivi = useRef<{ jour: string | null }>({ jour: null });
  useEffect(() => {
    if (!arme) return undefined;
    const verifier = () =>
      rappelerEcheances(suivi.current).catch((e) => console.warn('Rappel des échéances impossible', e));
    void verifier();
    const minuteur = setInterval(verifier, INTERVALLE_RAPPEL_MS);
    return () => clearInterval(minuteur);
  }, [arme]);
}

// The shell's keyboard shortcuts, on the main layout only: the search across modules opens here; a
// screen's own shortcut (new record, list search, save, leave a form) goes to the screen shown.
import { useEffect, useRef } from 'preact/hooks';
import { actionRaccourci, estChampSaisie, transmettreRaccourci } from '../core/raccourcis';
import type { EtatNavigation } from './navigation';

/** A date field's calendar popover is open somewhere on the page. */
export function calendrierOuvert(): boolean {
  return document.querySelector('[data-calendrier-ouvert], [role="dialog"][aria-label^="Calendrier "]') !== null;
}

export function useRaccourcisCoquille(actif: boolean, navigation: () => EtatNavigation, onRechercheGlobale: () => void) {
  const rappels = useRef({ navigation, onRechercheGlobale });
  rappels.current = { navigation, onRechercheGlobale };
  useEffect(() => {
    if (!actif) return undefined;
    const surTouche = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const etat = rappels.current.navigation();
      const action = actionRaccourci(e, {
        dansChamp: estChampSaisie(e.target instanceof Element ? e.target : null),
        dialogueOuvert:
          etat.navigationEnAttente !== null ||
          calendrierOuvert() ||
          document.querySelector('[role="dialog"][aria-modal="true"]') !== null,
        ecran: etat.ecran,
        vueModule: etat.ecran === 'module' ? etat.vueModule : null,
      });
      if (action === 'recherche-globale') {
        e.preventDefault();
        rappels.current.onRechercheGlobale();
      } else if (action && transmettreRaccourci(action)) {
        e.preventDefault();
      }
    };
    window.addEventListener('keydown', surTouche);
    return () => window.removeEventListener('keydown', surTouche);
  }, [actif]);
}

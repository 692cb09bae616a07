import type { ComponentChildren, RefObject } from 'preact';
import { useId, useLayoutEffect, useRef } from 'preact/hooks';
import './formulaire.css';

// Open modal dialogs, the topmost last: only it answers Tab, Escape and stray focus.
const ouvertes: HTMLElement[] = [];

const CANDIDATS = 'a[href], button, input, select, textarea, [tabindex]';

/** The controls Tab reaches inside `racine`, in document order. */
export function controlesAtteignables(racine: HTMLElement): HTMLElement[] {
  return [...racine.querySelectorAll<HTMLElement>(CANDIDATS)].filter(
    (el) =>
      el.tabIndex >= 0 &&
      !(el as HTMLInputElement).disabled &&
      (el as HTMLInputElement).type !== 'hidden' &&
      (el.checkVisibility?.({ visibilityProperty: true }) ?? true),
  );
}

// The marked control (the harmless answer of a question), else the first field, else the first control.
function focaliserPremier(dialogue: HTMLElement) {
  const controles = controlesAtteignables(dialogue);
  const cible =
    dialogue.querySelector<HTMLElement>('[data-focus-initial]') ??
    controles.find((el) => el.matches('input, select, textarea')) ??
    controles[0] ??
    dialogue;
  cible.focus();
}

/**
 * Keyboard rules of a modal dialog: the focus goes in when it opens (see `focaliserPremier`),
 * Tab and Shift+Tab cycle inside it, focus sent out is brought back and a press on the backdrop
 * does not take it, Escape calls `onEchap` wherever the focus is, and on closing the focus
 * returns to the control that had it when the dialog opened, when that control is still there.
 */
export function usePiegeFocus(boite: RefObject<HTMLElement | null>, onEchap: () => void) {
  const echap = useRef(onEchap);
  echap.current = onEchap;
  // Layout effect: runs after a dialog closed in the same render gave the focus back, so a dialog
  // opened from another one's entry returns the focus to the first one's opener.
  useLayoutEffect(() => {
    const dialogue = boite.current;
    if (!dialogue) return undefined;
    const ouvreur = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    ouvertes.push(dialogue);
    const auDessus = () => ouvertes[ouvertes.length - 1] === dialogue;
    if (!dialogue.hasAttribute('tabindex')) dialogue.tabIndex = -1;
    focaliserPremier(dialogue);

    const surTouche = (e: KeyboardEvent) => {
      if (!auDessus() || e.defaultPrevented) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        echap.current();
      } else if (e.key === 'Tab') {
        const controles = controlesAtteignables(dialogue);
        if (controles.length === 0) {
          e.preventDefault();
          return;
        }
        const premier = controles[0];
        const dernier = controles[controles.length - 1];
        const actif = document.activeElement;
        const dedans = actif instanceof Node && dialogue.contains(actif) && actif !== dialogue;
        if (e.shiftKey && (!dedans || actif === premier)) {
          e.preventDefault();
          dernier.focus();
        } else if (!e.shiftKey && (!dedans || actif === dernier)) {
          e.preventDefault();
          premier.focus();
        }
      }
    };
    const dehors = (e: Event) => auDessus() && e.target instanceof Node && !dialogue.contains(e.target);
    const surFocus = (e: FocusEvent) => {
      if (dehors(e)) focaliserPremier(dialogue);
    };
    // A press on the backdrop would move the focus to the page body, where no focus event tells.
    const surPression = (e: MouseEvent) => {
      if (dehors(e)) e.preventDefault();
    };
    document.addEventListener('keydown', surTouche);
    document.addEventListener('focusin', surFocus);
    document.addEventListener('mousedown', surPression);
    return () => {
      document.removeEventListener('keydown', surTouche);
      document.removeEventListener('focusin', surFocus);
      document.removeEventListener('mousedown', surPression);
      ouvertes.splice(ouvertes.indexOf(dialogue), 1);
      if (ouvreur?.isConnected) ouvreur.focus();
    };
  }, []);
}

// A modal dialog of the application, named by its title (or `nom`). The control marked
// `data-focus-initial` — always the harmless answer — takes the focus, so Enter never destroys
// anything by accident, and Escape gives that same answer.
export function Modale({
  titre,
  nom,
  testId,
  testIdVoile,
  classe,
  actionTitre,
  onEchap,
  children,
}: {
  titre: string;
  nom?: string;
  testId: string;
  testIdVoile?: string;
  /** Extra class of the dialog box (its width, its layout). */
  classe?: string;
  /** A control beside the title (a "Fermer" button). */
  actionTitre?: ComponentChildren;
  onEchap: () => void;
  children: ComponentChildren;
}) {
  const idTitre = useId();
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, onEchap);
  return (
    <div class="mirelo-voile" data-testid={testIdVoile}>
      <div
        ref={boite}
        class={classe ? `mirelo-modale ${classe}` : 'mirelo-modale'}
        role="dialog"
        aria-modal="true"
        aria-label={nom}
        aria-labelledby={nom ? undefined : idTitre}
        data-testid={testId}
      >
        {actionTitre ? (
          <div class="mirelo-modale-entete">
            <h2 id={idTitre}>{titre}</h2>
            {actionTitre}
          </div>
        ) : (
          <h2 id={idTitre}>{titre}</h2>
        )}
        {children}
      </div>
    </div>
  );
}

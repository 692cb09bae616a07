// Keyboard shortcuts: which action a key press asks for on the screen shown. Pure, so the window,
// the collaborator's page and the tests share one table.

export type ActionRaccourci = 'recherche-globale' | 'nouveau' | 'chercher-liste' | 'enregistrer' | 'quitter-formulaire';

export interface Touche {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

export interface ContexteRaccourci {
  /** The focus is in a field the user types in. */
  dansChamp: boolean;
  /** A modal dialog is open: it answers the keys itself. */
  dialogueOuvert: boolean;
  ecran: string;
  /** On the module screen: the list, a record's sheet or the form. */
  vueModule: 'liste' | 'fiche' | 'formulaire' | null;
}

/** The shortcuts as Help lists them. */
export const LISTE_RACCOURCIS: readonly { readonly touches: string; readonly action: string }[] = [
  { touches: 'Ctrl+K', action: 'Rechercher dans tous les modules' },
  { touches: 'Ctrl+N', action: 'Nouvel enregistrement dans le module ouvert' },
  { touches: '/ ou Ctrl+F', action: 'Aller à la recherche de la liste' },
  { touches: 'Ctrl+S', action: 'Enregistrer le formulaire ouvert' },
  { touches: 'Échap', action: 'Quitter le formulaire (vos modifications non enregistrées sont signalées)' },
];

/**
 * The action a key asks for, or null. Nothing fires under a modal dialog; while typing in a field only
 * Ctrl+S and Escape do, and only on the form. Cmd stands for Ctrl on a Mac keyboard.
 */
export function actionRaccourci(t: Touche, c: ContexteRaccourci): ActionRaccourci | null {
  if (c.dialogueOuvert || t.altKey) return null;
  const ctrl = t.ctrlKey || t.metaKey;
  const touche = t.key.length === 1 ? t.key.toLowerCase() : t.key;
  const formulaire = c.ecran === 'module' && c.vueModule === 'formulaire';
  if (formulaire && ctrl && touche === 's') return 'enregistrer';
  if (formulaire && !ctrl && touche === 'Escape') return 'quitter-formulaire';
  if (c.dansChamp) return null;
  if (ctrl && touche === 'k') return 'recherche-globale';
  const liste = c.ecran === 'module' && c.vueModule === 'liste';
  if (ctrl && touche === 'n' && c.ecran === 'module' && c.vueModule !== 'formulaire') return 'nouveau';
  if (liste && ((ctrl && touche === 'f') || (!ctrl && touche === '/'))) return 'chercher-liste';
  return null;
}

/** Whether the element takes typed text: a text field, a text area, a list box or an editable zone. */
export function estChampSaisie(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) return true;
  if (el instanceof HTMLInputElement) {
    return !['button', 'submit', 'reset', 'checkbox', 'radio', 'range', 'color', 'file', 'image'].includes(el.type);
  }
  return (el as HTMLElement).isContentEditable === true;
}

/**
 * Window event that carries a screen's shortcut (`detail`: the action) to the screen shown; the screen
 * that acts on it cancels it, and the key press is then kept from the browser.
 */
const EVENEMENT_RACCOURCI = 'mirelo-raccourci';

/** Hands the action to the screen shown; true when a screen acted on it. */
export function transmettreRaccourci(action: ActionRaccourci): boolean {
  return !window.dispatchEvent(new CustomEvent(EVENEMENT_RACCOURCI, { detail: action, cancelable: true }));
}

/** Calls `agir` with the shortcuts the screen is sent; `agir` returns true when it acted. */
export function ecouterRaccourcis(agir: (action: ActionRaccourci) => boolean): () => void {
  const ecouter = (e: Event) => {
    if (agir((e as CustomEvent<ActionRaccourci>).detail)) e.preventDefault();
  };
  window.addEventListener(EVENEMENT_RACCOURCI, ecouter);
  return () => window.removeEventListener(EVENEMENT_RACCOURCI, ecouter);
}

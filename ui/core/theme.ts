// Light or dark theme: remembered per device and per account in local storage.

/** The two themes, as written to the root element's `data-theme`. */
export type Theme = 'clair' | 'sombre';

const CLE_THEME = 'mirelo-theme';

/** The page's local storage, or null where reaching it throws (storage disabled, sandboxed frame). */
export function stockageLocal(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The account's own theme first, then the device's last theme; anything but "sombre" or a storage error gives "clair". */
export function lireTheme(stockage: Pick<Storage, 'getItem'> | null, compteId?: string): Theme {
  try {
    const duCompte = compteId ? stockage?.getItem(`${CLE_THEME}-${compteId}`) : null;
    const valeur = duCompte ?? stockage?.getItem(CLE_THEME);
    return valeur === 'sombre' ? 'sombre' : 'clair';
  } catch {
    return 'clair';
  }
}

/** Remembers the theme for the device and, when given, for the account; storage errors are ignored. */
export function ecrireTheme(stockage: Pick<Storage, 'setItem'> | null, theme: Theme, compteId?: string): void {
  const cles = compteId ? [CLE_THEME, `${CLE_THEME}-${compteId}`] : [CLE_THEME];
  for (const cle of cles) {
    try {
      stockage?.setItem(cle, theme);
    } catch {
      // Full or disabled storage: the theme still applies for this session.
    }
  }
}

/** Shows the theme by setting `data-theme` on the root element. */
export function appliquerTheme(racine: HTMLElement, theme: Theme): void {
  racine.setAttribute('data-theme', theme);
}

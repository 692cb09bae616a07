// Display preferences of forms (input height, label gap), one family of keys per layout.

/** Input height and label gap of forms, as stored in local storage. */
export interface PreferencesAffichage {
  hauteurChampPx: number;
  espacementLibellePx: number;
  personnaliseParUtilisateur: boolean;
  versionSchema: 2;
}

/** Bounds of the two values; stored values outside them are clamped. */
export const BORNES_HAUTEUR_CHAMP = { min: 40, max: 56 } as const;
export const BORNES_ESPACEMENT_LIBELLE = { min: 2, max: 16 } as const;

/** Local-storage key of the layout family; a signed-in account adds "-" + its id. */
export function clePreferences(telephone: boolean, compteId?: string): string {
  const famille = telephone ? 'mirelo-form-affichage-android' : 'mirelo-form-affichage';
  return compteId ? `${famille}-${compteId}` : famille;
}

/** Defaults of the layout: 40/2 on phones, 44/8 otherwise. */
export function preferencesParDefaut(telephone: boolean): PreferencesAffichage {
  return telephone
    ? { hauteurChampPx: 40, espacementLibellePx: 2, personnaliseParUtilisateur: false, versionSchema: 2 }
    : { hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: false, versionSchema: 2 };
}

function borne(valeur: unknown, defaut: number, bornes: { min: number; max: number }): number {
  if (typeof valeur !== 'number' || !Number.isFinite(valeur)) return defaut;
  return Math.min(bornes.max, Math.max(bornes.min, valeur));
}

/** Any value read back as valid preferences: non-numbers take the layout's default, numbers are clamped. */
export function normaliserPreferences(brut: unknown, telephone: boolean): PreferencesAffichage {
  const defaut = preferencesParDefaut(telephone);
  const p = (typeof brut === 'object' && brut !== null ? brut : {}) as Record<string, unknown>;
  return {
    hauteurChampPx: borne(p.hauteurChampPx, defaut.hauteurChampPx, BORNES_HAUTEUR_CHAMP),
    espacementLibellePx: borne(p.espacementLibellePx, defaut.espacementLibellePx, BORNES_ESPACEMENT_LIBELLE),
    personnaliseParUtilisateur: p.personnaliseParUtilisateur === true,
    versionSchema: 2,
  };
}

function lireObjet(stockage: Pick<Storage, 'getItem'>, cle: string): object | null {
  try {
    const texte = stockage.getItem(cle);
    if (texte === null) return null;
    const valeur: unknown = JSON.parse(texte);
    return typeof valeur === 'object' && valeur !== null ? valeur : null;
  } catch {
    return null;
  }
}

/**
 * Preferences of the layout: the account's key, else the family key, else the defaults. On phones an
 * untouched 44/8 (the normal layout's defaults) becomes 40/2 and is written back.
 */
export function lirePreferences(
  stockage: Pick<Storage, 'getItem' | 'setItem'> | null,
  telephone: boolean,
  compteId?: string,
): PreferencesAffichage {
  if (!stockage) return preferencesParDefaut(telephone);
  const stocke =
    (compteId ? lireObjet(stockage, clePreferences(telephone, compteId)) : null) ??
    lireObjet(stockage, clePreferences(telephone));
  if (!stocke) return preferencesParDefaut(telephone);
  const prefs = normaliserPreferences(stocke, telephone);
  if (telephone && prefs.hauteurChampPx === 44 && prefs.espacementLibellePx === 8 && !prefs.personnaliseParUtilisateur) {
    const migrees = preferencesParDefaut(true);
    ecrirePreferences(stockage, migrees, true, compteId);
    return migrees;
  }
  return prefs;
}

/** Stores the preferences under the family key and, when given, the account's key; storage errors are ignored. */
export function ecrirePreferences(
  stockage: Pick<Storage, 'setItem'> | null,
  prefs: PreferencesAffichage,
  telephone: boolean,
  compteId?: string,
): void {
  const texte = JSON.stringify(normaliserPreferences(prefs, telephone));
  const cles = compteId ? [clePreferences(telephone), clePreferences(telephone, compteId)] : [clePreferences(telephone)];
  for (const cle of cles) {
    try {
      stockage?.setItem(cle, texte);
    } catch {
      // Full or disabled storage: the preferences still apply for this session.
    }
  }
}

/** Whether two sets of preferences hold the same values. */
export function memesPreferences(a: PreferencesAffichage, b: PreferencesAffichage): boolean {
  return (
    a.hauteurChampPx === b.hauteurChampPx &&
    a.espacementLibellePx === b.espacementLibellePx &&
    a.personnaliseParUtilisateur === b.personnaliseParUtilisateur &&
    a.versionSchema === b.versionSchema
  );
}

/** Applies the preferences to every form through two style variables on the root element. */
export function appliquerPreferences(racine: HTMLElement, prefs: PreferencesAffichage): void {
  racine.style.setProperty('--mirelo-field-height', `${prefs.hauteurChampPx}px`);
  racine.style.setProperty('--mirelo-label-gap', `${prefs.espacementLibellePx}px`);
}

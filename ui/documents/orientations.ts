// Remembered orientation of each kind of document (local storage "mirelo-doc-orientation-v1").
import type { Orientation } from './a4';

export const CLE_ORIENTATIONS = 'mirelo-doc-orientation-v1';

export type TypeOrientation = 'fiche' | 'liste' | 'vierge' | 'contrat';

export interface OrientationsMemorisees {
  fiche: Orientation;
  liste: Orientation;
  vierge: Orientation;
  contrat: Orientation;
  derniere: Orientation;
}

/** Listings and blank forms read best across the page; everything else upright. */
export function orientationRecommandee(type: string): Orientation {
  return type === 'liste' || type === 'vierge' ? 'landscape' : 'portrait';
}

const MEMBRES = ['fiche', 'liste', 'vierge', 'contrat', 'derniere'] as const;

const defauts = (): OrientationsMemorisees => ({
  fiche: 'portrait',
  liste: 'landscape',
  vierge: 'landscape',
  contrat: 'portrait',
  derniere: 'portrait',
});

/** The five members; each one missing, unreadable or invalid takes its default. */
export function lireOrientations(): OrientationsMemorisees {
  const resultat = defauts();
  let brut: unknown;
  try {
    brut = JSON.parse(localStorage.getItem(CLE_ORIENTATIONS) ?? 'null');
  } catch {
    return resultat;
  }
  if (typeof brut !== 'object' || brut === null) return resultat;
  for (const membre of MEMBRES) {
    const valeur = (brut as Record<string, unknown>)[membre];
    if (valeur === 'portrait' || valeur === 'landscape') resultat[membre] = valeur;
  }
  return resultat;
}

export const orientationMemorisee = (type: TypeOrientation): Orientation => lireOrientations()[type];

export function memoriserOrientation(type: TypeOrientation, orientation: Orientation): OrientationsMemorisees {
  const suivantes = { ...lireOrientations(), [type]: orientation, derniere: orientation };
  try {
    localStorage.setItem(CLE_ORIENTATIONS, JSON.stringify(suivantes));
  } catch {
    // Storage full or refused: the screen keeps the value in memory.
  }
  return suivantes;
}

export function reinitialiserOrientations(): OrientationsMemorisees {
  try {
    localStorage.removeItem(CLE_ORIENTATIONS);
  } catch {
    // Nothing to remove from.
  }
  return defauts();
}

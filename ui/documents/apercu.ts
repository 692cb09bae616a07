// Pagination and zoom of the on-screen A4 preview. Pure.
import type { Orientation } from './a4';

export const LIGNES_PAR_PAGE: Record<Orientation, number> = { portrait: 16, landscape: 10 };
export const TAILLE_FEUILLE: Record<Orientation, { largeur: number; hauteur: number }> = {
  portrait: { largeur: 794, hauteur: 1123 },
  landscape: { largeur: 1123, hauteur: 794 },
};
export const ECHELLE_MIN = 0.2;
export const ECHELLE_MAX = 2;
const PAS_ZOOM = 0.12;

const orient = (o: unknown): Orientation => (o === 'landscape' ? 'landscape' : 'portrait');

/** Number of preview pages: a document with no more rows than one page holds is one page. */
export function nombrePagesApercu(lignes: number, orientation: unknown): number {
  return Math.max(1, Math.ceil(lignes / LIGNES_PAR_PAGE[orient(orientation)]));
}

/** Index range [debut, fin) of the body rows shown on page `page` (from 0). */
export function lignesDePage(page: number, orientation: unknown): [number, number] {
  const n = LIGNES_PAR_PAGE[orient(orientation)];
  return [page * n, (page + 1) * n];
}

export type ModeZoom = 'largeur' | 'page' | 'manuel';

const borner = (x: number) => Math.min(ECHELLE_MAX, Math.max(ECHELLE_MIN, x));

/** Below this stage width (a phone), the sheet takes the whole width, without the 20 px margin. */
const LARGEUR_SCENE_TELEPHONE = 640;

/** Fitted scale of a mode for the stage's inner size; never above 100 %. */
export function echelleAjustee(
  mode: 'largeur' | 'page',
  scene: { largeur: number; hauteur: number },
  orientation: unknown,
): number {
  const feuille = TAILLE_FEUILLE[orient(orientation)];
  const marge = scene.largeur < LARGEUR_SCENE_TELEPHONE ? 0 : 20;
  const largeur = Math.max(240, scene.largeur - marge);
  const hauteur = Math.max(240, scene.hauteur - marge);
  const brute =
    mode === 'largeur'
      ? Math.min(1, largeur / feuille.largeur)
      : Math.min(1, largeur / feuille.largeur, hauteur / feuille.hauteur);
  return borner(Math.round(brute * 10_000) / 10_000);
}

/** Scale after "+" (sens 1) or "−" (sens -1). */
export function echelleZoom(echelle: number, sens: 1 | -1): number {
  return borner(Math.round((echelle + sens * PAS_ZOOM) * 1000) / 1000);
}

export const pourcentage = (echelle: number) => `${Math.round(echelle * 100)} %`;

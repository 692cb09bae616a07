// The user's table alignment settings per module (local storage "mirelo-table-align-v1"): global
// density, column and cell overrides, and how one cell's placement is resolved from them.
import { type AlignementCellule, alignementParDefaut, type Densite } from './a4';

export const CLE_ALIGNEMENT = 'mirelo-table-align-v1';
/** Row id of the header cells in cell overrides. */
export const LIGNE_ENTETE = '__header__';

export interface ReglagesAlignementTableau {
  densiteGlobale: Densite;
  colonnes: Record<string, AlignementCellule>;
  cellules: Record<string, AlignementCellule>;
}

const H = ['left', 'center', 'right'];
const V = ['top', 'middle', 'bottom'];
export const DENSITES: readonly Densite[] = ['compact', 'normal', 'confort'];

const estObjet = (x: unknown): x is Record<string, unknown> => typeof x === 'object' && x !== null && !Array.isArray(x);

export const reglagesParDefaut = (): ReglagesAlignementTableau => ({ densiteGlobale: 'normal', colonnes: {}, cellules: {} });

/** An entry with only its valid members; null when none is left. */
function normaliserEntree(brut: unknown): AlignementCellule | null {
  if (!estObjet(brut)) return null;
  const entree: AlignementCellule = {};
  if (H.includes(brut.h as string)) entree.h = brut.h as AlignementCellule['h'];
  if (V.includes(brut.v as string)) entree.v = brut.v as AlignementCellule['v'];
  if (DENSITES.includes(brut.pad as Densite)) entree.pad = brut.pad as Densite;
  return Object.keys(entree).length > 0 ? entree : null;
}

function normaliserCarte(brut: unknown): Record<string, AlignementCellule> {
  const carte: Record<string, AlignementCellule> = {};
  if (!estObjet(brut)) return carte;
  for (const [cle, valeur] of Object.entries(brut)) {
    const entree = normaliserEntree(valeur);
    if (entree && cle !== '__proto__') carte[cle] = entree;
  }
  return carte;
}

/** Settings as stored or typed, reduced to what is valid; anything unreadable gives the defaults. */
export function normaliserReglages(brut: unknown): ReglagesAlignementTableau {
  if (!estObjet(brut)) return reglagesParDefaut();
  return {
    densiteGlobale: DENSITES.includes(brut.densiteGlobale as Densite) ? (brut.densiteGlobale as Densite) : 'normal',
    colonnes: normaliserCarte(brut.colonnes),
    cellules: normaliserCarte(brut.cellules),
  };
}

// Storage may be missing or full: reads fall back to defaults, writes fail silently.
function lireStockage(): Record<string, unknown> {
  try {
    const brut = JSON.parse(localStorage.getItem(CLE_ALIGNEMENT) ?? '{}');
    return estObjet(brut) ? brut : {};
  } catch {
    return {};
  }
}

export function lireReglagesAlignement(moduleId: string): ReglagesAlignementTableau {
  const tout = lireStockage();
  return normaliserReglages(Object.hasOwn(tout, moduleId) ? tout[moduleId] : undefined);
}

export function enregistrerReglagesAlignement(moduleId: string, reglages: unknown): ReglagesAlignementTableau {
  const normalises = normaliserReglages(reglages);
  const tout: Record<string, unknown> = {};
  for (const [id, valeur] of Object.entries(lireStockage())) if (id !== '__proto__') tout[id] = normaliserReglages(valeur);
  tout[moduleId] = normalises;
  try {
    localStorage.setItem(CLE_ALIGNEMENT, JSON.stringify(tout));
  } catch {
    // Kept in memory only.
  }
  return normalises;
}

export const reinitialiserAlignement = (moduleId: string) => enregistrerReglagesAlignement(moduleId, reglagesParDefaut());

export const cleCellule = (ligne: string, colonne: string) => `${ligne}::${colonne}`;

/** Full placement of one cell: the cell's own choice, else its column's, else the defaults. */
export function resoudreAlignement(
  reglages: ReglagesAlignementTableau,
  ligne: string,
  colonne: string,
  type: string,
): Required<AlignementCellule> {
  const cellule = reglages.cellules[cleCellule(ligne, colonne)] ?? {};
  const col = reglages.colonnes[colonne] ?? {};
  return {
    h: cellule.h ?? col.h ?? alignementParDefaut(colonne, type),
    v: cellule.v ?? col.v ?? 'middle',
    pad: cellule.pad ?? col.pad ?? reglages.densiteGlobale ?? 'normal',
  };
}

/** Number shown on the "Alignement" button: cell and column overrides, plus one for a non-default density. */
export function compterAjustements(reglages: ReglagesAlignementTableau): number {
  return (
    Object.keys(reglages.cellules).length +
    Object.keys(reglages.colonnes).length +
    (reglages.densiteGlobale !== 'normal' ? 1 : 0)
  );
}

export type Portee = 'cellule' | 'colonne';
/** A cell of the table chosen for adjustment: `ligne` is a record id or LIGNE_ENTETE. */
export interface CibleAlignement {
  ligne: string;
  colonne: string;
}

/**
 * The settings after one toolbar button: without a target only a density acts, on the whole table;
 * with one, the member is merged into the column's or the cell's override.
 */
export function appliquerAjustement(
  reglages: ReglagesAlignementTableau,
  cible: CibleAlignement | null,
  portee: Portee,
  changement: AlignementCellule,
): ReglagesAlignementTableau {
  if (!cible) return changement.pad ? { ...reglages, densiteGlobale: changement.pad } : reglages;
  if (portee === 'colonne') {
    const colonnes = { ...reglages.colonnes, [cible.colonne]: { ...reglages.colonnes[cible.colonne], ...changement } };
    return { ...reglages, colonnes };
  }
  const cle = cleCellule(cible.ligne, cible.colonne);
  return { ...reglages, cellules: { ...reglages.cellules, [cle]: { ...reglages.cellules[cle], ...changement } } };
}

/** CSS padding of a density on screen and in print. */
export function paddingCss(densite: Densite | undefined): string {
  return densite === 'compact' ? '6px 9px' : densite === 'confort' ? '14px 16px' : '10px 12px';
}

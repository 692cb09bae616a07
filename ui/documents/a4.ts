// The A4 document model shared by the PDF, the preview and the print: page profiles, orientation
// labels, the document value itself and the default alignment of a column. Pure data and rules.
import type { StructureOrganisation } from './organisation';

export type Orientation = 'portrait' | 'landscape';
export type AlignementH = 'left' | 'center' | 'right';
export type AlignementV = 'top' | 'middle' | 'bottom';
export type Densite = 'compact' | 'normal' | 'confort';

/** How one table cell is placed; each member optional, the listing builder fills all three. */
export interface AlignementCellule {
  h?: AlignementH;
  v?: AlignementV;
  pad?: Densite;
}

export interface GeometrieA4 {
  orientation: Orientation;
  largeurPt: number;
  hauteurPt: number;
  largeurUtilePt: number;
  margePt: number;
  margeCssMm: number;
  maxColonnes: number;
  maxChampsVierge: number;
  taillePolicePt: number;
}

const PORTRAIT: GeometrieA4 = Object.freeze({
  orientation: 'portrait',
  largeurPt: 595.28,
  hauteurPt: 841.89,
  largeurUtilePt: 539,
  margePt: 28,
  margeCssMm: 12,
  maxColonnes: 6,
  maxChampsVierge: 5,
  taillePolicePt: 9,
});
const PAYSAGE: GeometrieA4 = Object.freeze({
  orientation: 'landscape',
  largeurPt: 841.89,
  hauteurPt: 595.28,
  largeurUtilePt: 786,
  margePt: 28,
  margeCssMm: 10,
  maxColonnes: 9,
  maxChampsVierge: 8,
  taillePolicePt: 8.5,
});

/** Page profile; anything but "landscape" is portrait. */
export function profilA4(orientation: unknown): GeometrieA4 {
  return orientation === 'landscape' ? PAYSAGE : PORTRAIT;
}

/** Label used in messages: "Portrait (A4 vertical)" or "Paysage (A4 horizontal)". */
export function libelleOrientation(orientation: unknown): string {
  return orientation === 'landscape' ? 'Paysage (A4 horizontal)' : 'Portrait (A4 vertical)';
}

/** Label of the footers: "A4 Portrait" or "A4 Paysage". */
export function libelleFormat(orientation: unknown): string {
  return orientation === 'landscape' ? 'A4 Paysage' : 'A4 Portrait';
}

export type TypeDocument = 'fiche' | 'liste';

/** One document, built per request and never stored. */
export interface DocumentA4 {
  titre: string;
  reference?: string;
  dateDocument: string;
  structure: StructureOrganisation;
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements: AlignementH[];
  alignementsEntetes?: AlignementCellule[];
  alignementsCellules?: AlignementCellule[][];
  densiteTableau?: Densite;
  largeursColonnes?: string[];
  signable: boolean;
  orientation?: Orientation;
  typeDocument: TypeDocument;
}

const MOTS_NUMERIQUES_CALCULE = [
  'total', 'reste', 'valeur', 'montant', 'cout', 'recette', 'solde', 'net', 'brut', 'prix', 'part', 'ecart',
  'arriere', 'avance', 'moyenne', 'note', 'taux', 'qte', 'quantite', 'nb', 'nombre',
];
const MOTS_NUMERIQUES = [
  'montant', 'prix', 'total', 'reste', 'solde', 'tarif', 'cout', 'recette', 'salaire', 'frais', 'ecolage',
  'acompte', 'versement', 'qte', 'quantite', 'moyenne',
];
// Codes and references read best centred; "id" only as a whole word, so "idee" stays left.
const DEBUT_CODE = /^(code|ref|reference|numero|num|matricule|immatriculation|prefixe|identifiant|id(?![a-z0-9]))/;

/** Alignment of a column before the user sets one: numbers right, dates, statuses and codes centred, text left. */
export function alignementParDefaut(cle: string, type: string): AlignementH {
  const bas = cle.trim().toLowerCase();
  const contient = (mots: readonly string[]) => mots.some((mot) => bas.includes(mot));
  if (type === 'montant' || type === 'decimal' || type === 'entier') return 'right';
  if (type === 'calcule' ? contient(MOTS_NUMERIQUES_CALCULE) : contient(MOTS_NUMERIQUES)) return 'right';
  if (type === 'date' || type === 'statut' || DEBUT_CODE.test(bas)) return 'center';
  if (bas.includes('date') || bas.includes('statut') || bas.includes('etat')) return 'center';
  return 'left';
}

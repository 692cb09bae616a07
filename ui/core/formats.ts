// Display and parsing of amounts and numbers, and the sort key of date texts.
import { nombreOperande } from '../model/definitions/calculs';

export { type Somme, sommeExacte } from '../model/definitions/calculs';
import type { TypeChamp } from '../model/definitions/types';

export type TypeNumerique = 'montant' | 'entier' | 'decimal';

/** Largest amount or count accepted: every whole number up to it is held exactly by a double. */
export const MONTANT_MAXIMUM = 999_999_999_999_999;

const ESPACES = /[ \u00a0\u202f]/g;
const DECIMAL = /^-?(\d+\.?\d*|\.\d+)$/;
const MOTS_MONTANT = ['total', 'reste', 'valeur', 'montant', 'cout', 'recette'];

// Made on first use: building it loads the locale's data, which the first screen does not need.
let formatDecimal: Intl.NumberFormat | undefined;

/** Digits of a whole number grouped by three with ordinary spaces, "-" first when negative. */
function grouper(entier: number | bigint): string {
  // BigInt keeps every digit where String() would switch to exponent notation.
  const grand = BigInt(entier);
  const chiffres = (grand < 0n ? -grand : grand).toString().replace(/\B(?=(\d{3})+$)/g, ' ');
  return grand < 0n ? `-${chiffres}` : chiffres;
}

/**
 * Whole amount with halves rounded upward, then the currency label: "-1 500 FCFA". A bigint (an exact
 * sum past 2^53, see `sommeExacte`) is shown digit for digit.
 */
export function formaterMontant(valeur: unknown, devise = 'FCFA'): string {
  const entier = typeof valeur === 'bigint' ? valeur : Math.round(nombreOperande(valeur));
  return `${grouper(entier)} ${devise}`;
}

/** Typed text without its spaces and with the first comma as decimal point. */
const normaliser = (texte: string) => texte.replace(ESPACES, '').replace(',', '.');

/** What a numeric input of the form shows: the raw value while focused, a readable number otherwise. */
export function formaterNombreSaisie(valeur: unknown, type: TypeNumerique, focus: boolean): string {
  const texte = valeur == null ? '' : String(valeur);
  if (focus || texte.trim() === '') return texte;
  const lu = normaliser(texte);
  const n = typeof valeur === 'number' ? valeur : DECIMAL.test(lu) ? Number(lu) : Number.NaN;
  if (!Number.isFinite(n)) return texte;
  if (type === 'decimal') {
    formatDecimal ??= new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 4 });
    return formatDecimal.format(n).replace(/[\u00a0\u202f]/g, ' ');
  }
  return grouper(Math.trunc(n));
}

/** Value stored for the text of a numeric input: a number, or '' when nothing usable was typed. */
export function lireNombreSaisie(texte: string, type: TypeNumerique): number | '' {
  const garde = type === 'decimal' ? /[^\d.-]/g : /[^\d-]/g;
  const reste = normaliser(texte).replace(garde, '');
  if (reste === '' || reste === '-' || reste === '.' || reste === '-.') return '';
  const n = Number(reste);
  return Number.isFinite(n) ? n : '';
}

/** Whether a field is displayed with the money format. */
export function estChampMontant(cle: string, type: TypeChamp): boolean {
  return type === 'montant' || (type === 'calcule' && MOTS_MONTANT.some((mot) => cle.includes(mot)));
}

/** Sort key of a date value: "JJ/MM/AAAA" sorts as "AAAA-MM-JJ"; other texts as they stand. */
export function cleTriDate(valeur: unknown): string {
  const texte = valeur == null ? '' : String(valeur);
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(texte.trim());
  return m ? `${m[3]}-${m[2]}-${m[1]}` : texte;
}

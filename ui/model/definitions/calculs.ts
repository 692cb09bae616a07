import type { DefinitionModule, Indicateur, ValeurIndicateur, Valeurs } from './types';

// Plain decimal only: "0x10", "12 000" or "Infinity" are not amounts typed by a person.
const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** Numeric value of a formula operand: missing, empty or unconvertible values count 0. */
export function nombreOperande(valeur: unknown): number {
  let n = Number.NaN;
  if (typeof valeur === 'number') n = valeur;
  else if (typeof valeur === 'string' && DECIMAL.test(valeur.trim())) n = Number(valeur.trim());
  return Number.isFinite(n) ? n : 0;
}

/** A sum of amounts: a number while every unit of it is exact, a bigint once it passes 2^53. */
export type Somme = number | bigint;

/**
 * Sum that loses no unit: whole parts add up in a safe number, moved into a bigint whenever the next
 * one would pass 2^53; fractions add up apart and count only below 2^53, where they can still show.
 */
export function sommeExacte(valeurs: Iterable<number>): Somme {
  let grand = 0n;
  let petit = 0;
  let fractions = 0;
  for (const v of valeurs) {
    if (!Number.isFinite(v)) continue;
    const entier = Math.trunc(v);
    fractions += v - entier;
    if (!Number.isSafeInteger(entier)) {
      grand += BigInt(entier);
    } else if (Number.isSafeInteger(petit + entier)) {
      petit += entier;
    } else {
      grand += BigInt(petit) + BigInt(entier);
      petit = 0;
    }
  }
  const entierFractions = Math.trunc(fractions);
  const total = grand + BigInt(petit) + BigInt(entierFractions);
  const reste = fractions - entierFractions;
  if (total >= BigInt(Number.MIN_SAFE_INTEGER) && total <= BigInt(Number.MAX_SAFE_INTEGER)) return Number(total) + reste;
  return total + BigInt(Math.round(reste));
}

const deuxChiffres = (n: number) => String(n).padStart(2, '0');

/** Local date of `instant` as "JJ/MM/AAAA", the form every date field stores. */
export function jourDe(instant: Date): string {
  return `${deuxChiffres(instant.getDate())}/${deuxChiffres(instant.getMonth() + 1)}/${String(instant.getFullYear()).padStart(4, '0')}`;
}

/** Prefix, local year, then the last four digits of the time in ms (repeats every ten seconds). */
export function codeAutomatique(prefixe: string, instant: Date): string {
  const annee = String(instant.getFullYear()).padStart(4, '0');
  return `${prefixe}-${annee}-${String(instant.getTime()).slice(-4)}`;
}

/** Values of a new record created at `instant`, one per field key. */
export function valeursParDefaut(def: DefinitionModule, instant: Date): Valeurs {
  const valeurs: Valeurs = {};
  for (const champ of def.champs) {
    if (champ.auto) valeurs[champ.cle] = champ.auto(instant);
    else if (champ.type === 'date') valeurs[champ.cle] = jourDe(instant);
    else if ((champ.type === 'statut' || champ.type === 'select') && champ.options?.length) {
      valeurs[champ.cle] = champ.options[0];
    } else if (champ.type === 'booleen') valeurs[champ.cle] = true;
    else valeurs[champ.cle] = '';
  }
  return valeurs;
}

/** A copy of `valeurs` with every computed field set, in definition order. */
export function appliquerCalculs(def: DefinitionModule, valeurs: Valeurs): Valeurs {
  const resultat: Valeurs = { ...valeurs };
  for (const champ of def.champs) {
    if (champ.type === 'calcule' && champ.calcule) resultat[champ.cle] = champ.calcule(resultat);
  }
  return resultat;
}

export function evaluerIndicateurs(def: DefinitionModule, fiches: readonly Valeurs[]): ValeurIndicateur[] {
  return def.indicateurs.map((ind) => ({
    libelle: ind.libelle,
    valeur: ind.formule(fiches),
    estMontant: ind.estMontant === true,
  }));
}

/** Examples count only when nothing else is listed. */
export function fichesPourIndicateurs<T extends Valeurs>(fiches: readonly T[]): T[] {
  const reelles = fiches.filter((f) => f.est_exemple !== true);
  return reelles.length > 0 ? reelles : [...fiches];
}

// Indicator builders shared by the module definitions.

export const sommeMontant = (libelle: string, cle: string): Indicateur => ({
  libelle,
  estMontant: true,
  formule: (fiches) => sommeExacte(fiches.filter((f) => f.statut !== 'Annulée').map((f) => nombreOperande(f[cle]))),
});

export const nombreAuStatut = (libelle: string, statut: string): Indicateur => ({
  libelle,
  formule: (fiches) => fiches.filter((f) => f.statut === statut).length,
});

export const nombreTotal = (libelle: string): Indicateur => ({
  libelle,
  formule: (fiches) => fiches.length,
});

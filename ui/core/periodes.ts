// Period filters of the module lists: which records' main date falls in "Ce mois", "Mois dernier",
// "Cette année" or a range typed by the user, and how the period is named in document titles.
import type { DefinitionModule, Valeurs } from '../model/definitions';
import { cleTriDate } from './formats';
import { joursDansMois, validerDate } from './dates';

export type TypePeriode = 'tous' | 'mois' | 'mois-dernier' | 'annee' | 'plage';

export interface Periode {
  type: TypePeriode;
  /** "JJ/MM/AAAA" bounds of a range, each optional; kept while another period is chosen. */
  du: string;
  au: string;
}

export const PERIODE_TOUS: Periode = { type: 'tous', du: '', au: '' };

export const CHOIX_PERIODES: readonly { type: TypePeriode; libelle: string }[] = [
  { type: 'tous', libelle: 'Tous' },
  { type: 'mois', libelle: 'Ce mois' },
  { type: 'mois-dernier', libelle: 'Mois dernier' },
  { type: 'annee', libelle: 'Cette année' },
  { type: 'plage', libelle: 'Du … au …' },
];

/** Inclusive bounds as "AAAA-MM-JJ"; an empty bound is open. */
export interface Bornes {
  debut: string;
  fin: string;
}

const MOIS = [
  'janvier',
  'février',
  'mars',
  'avril',
  'mai',
  'juin',
  'juillet',
  'août',
  'septembre',
  'octobre',
  'novembre',
  'décembre',
];

const deux = (n: number) => String(n).padStart(2, '0');
const iso = (annee: number, mois: number, jour: number) => `${String(annee).padStart(4, '0')}-${deux(mois)}-${deux(jour)}`;

/** Year and month (1-12) of the current month, or of the one before, in the user's time zone. */
function moisDe(instant: Date, decalage: 0 | -1): { annee: number; mois: number } {
  const mois = instant.getMonth() + 1 + decalage;
  return mois === 0 ? { annee: instant.getFullYear() - 1, mois: 12 } : { annee: instant.getFullYear(), mois };
}

/** A valid range bound as "AAAA-MM-JJ", '' when empty or not a date. */
const borne = (texte: string) => validerDate(texte).iso ?? '';

/** The period's bounds at `instant`; null when it keeps every record (also a range with no valid bound). */
export function bornesPeriode(periode: Periode, instant: Date): Bornes | null {
  switch (periode.type) {
    case 'mois':
    case 'mois-dernier': {
      const { annee, mois } = moisDe(instant, periode.type === 'mois' ? 0 : -1);
      return { debut: iso(annee, mois, 1), fin: iso(annee, mois, joursDansMois(annee, mois)) };
    }
    case 'annee':
      return { debut: iso(instant.getFullYear(), 1, 1), fin: iso(instant.getFullYear(), 12, 31) };
    case 'plage': {
      const [a, b] = [borne(periode.du), borne(periode.au)];
      if (a === '' && b === '') return null;
      // Bounds typed the wrong way round still mean the days between them.
      return a !== '' && b !== '' && a > b ? { debut: b, fin: a } : { debut: a, fin: b };
    }
    default:
      return null;
  }
}

/** Whether a date value ("JJ/MM/AAAA") lies within the bounds; a missing or malformed date never does. */
export function dansBornes(valeur: unknown, bornes: Bornes): boolean {
  const texte = valeur == null ? '' : String(valeur).trim();
  if (!validerDate(texte).valide) return false;
  const cle = cleTriDate(texte);
  return (bornes.debut === '' || cle >= bornes.debut) && (bornes.fin === '' || cle <= bornes.fin);
}

/** How the period reads after a title's dash: "décembre 2026", "année 2026", "du 01/12/2026 au 15/12/2026". */
export function libellePeriode(periode: Periode, instant: Date): string | null {
  const bornes = bornesPeriode(periode, instant);
  if (!bornes) return null;
  if (periode.type === 'mois' || periode.type === 'mois-dernier') {
    const { annee, mois } = moisDe(instant, periode.type === 'mois' ? 0 : -1);
    return `${MOIS[mois - 1]} ${annee}`;
  }
  if (periode.type === 'annee') return `année ${instant.getFullYear()}`;
  const fr = (cle: string) => `${cle.slice(8, 10)}/${cle.slice(5, 7)}/${cle.slice(0, 4)}`;
  if (bornes.debut === '') return `jusqu'au ${fr(bornes.fin)}`;
  if (bornes.fin === '') return `depuis le ${fr(bornes.debut)}`;
  return `du ${fr(bornes.debut)} au ${fr(bornes.fin)}`;
}

/** The date a module's period filter looks at: the first date among its list columns, else its first date. */
export function champDatePrincipal(def: DefinitionModule): string | null {
  const dates = def.champs.filter((c) => c.type === 'date').map((c) => c.cle);
  return def.colonnes.find((cle) => dates.includes(cle)) ?? dates[0] ?? null;
}

/** The records whose main date lies in the period; all of them when the period keeps everything. */
export function filtrerParPeriode<T extends Valeurs>(
  def: DefinitionModule,
  fiches: readonly T[],
  periode: Periode,
  instant: Date,
): readonly T[] {
  const bornes = bornesPeriode(periode, instant);
  const champ = champDatePrincipal(def);
  if (!bornes || !champ) return fiches;
  return fiches.filter((f) => dansBornes(f[champ], bornes));
}

/** A document title with the period after a dash when one is chosen. */
export function titreAvecPeriode(titre: string, periode: Periode, instant: Date): string {
  const libelle = libellePeriode(periode, instant);
  return libelle ? `${titre} — ${libelle}` : titre;
}

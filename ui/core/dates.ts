// Dates of module records are typed, shown and stored as "JJ/MM/AAAA"; the ISO form "AAAA-MM-JJ"
// only talks to the native date picker and serves as a sort key.
import { jourDe } from '../model/definitions';
import { maintenant } from './horloge';

export interface ResultatValidationDate {
  valide: boolean;
  /** Set when not valid. */
  erreur?: string;
  /** "AAAA-MM-JJ", set when a complete date is valid. */
  iso?: string;
}

export const MESSAGE_DATE_OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';

const FORMAT_DATE = /^(\d{2})\/(\d{2})\/(\d{4})$/;
const DEBUT_ISO = /^(\d{4})-(\d{2})-(\d{2})/;

/** Current local date as "JJ/MM/AAAA". */
export function aujourdhui(): string {
  return jourDe(maintenant());
}

/** Number of days of a month (1-12) in the Gregorian calendar. */
export function joursDansMois(annee: number, mois: number): number {
  if (mois === 2) return annee % 4 === 0 && (annee % 100 !== 0 || annee % 400 === 0) ? 29 : 28;
  return [4, 6, 9, 11].includes(mois) ? 30 : 31;
}

const invalide = (erreur: string): ResultatValidationDate => ({ valide: false, erreur });

/** Checks a complete date; the first failing rule gives the message. */
export function validerDate(texte: string): ResultatValidationDate {
  const t = texte.trim();
  const m = FORMAT_DATE.exec(t);
  if (!m) return invalide('Format attendu : JJ/MM/AAAA (ex. 20/11/2026).');
  const [, jj, mm, aaaa] = m;
  const jour = Number(jj);
  const mois = Number(mm);
  const annee = Number(aaaa);
  if (mois < 1 || mois > 12) return invalide('Le mois doit être compris entre 01 et 12.');
  if (annee < 1900 || annee > 2100) return invalide("L'année doit être comprise entre 1900 et 2100.");
  if (jour < 1 || jour > joursDansMois(annee, mois)) {
    return invalide(`La date ${t} n'existe pas dans le calendrier.`);
  }
  return { valide: true, iso: `${aaaa}-${mm}-${jj}` };
}

/** Checks a date while it is being typed: only what is already there can be wrong. */
export function validerDatePartielle(texte: string, obligatoire: boolean): ResultatValidationDate {
  const t = texte.trim();
  if (t === '') return obligatoire ? invalide(MESSAGE_DATE_OBLIGATOIRE) : { valide: true };
  const chiffres = t.replace(/\D/g, '');
  if (chiffres.length >= 2) {
    const jour = Number(chiffres.slice(0, 2));
    if (jour < 1 || jour > 31) return invalide('Le jour doit être compris entre 01 et 31.');
  }
  if (chiffres.length >= 4) {
    const mois = Number(chiffres.slice(2, 4));
    if (mois < 1 || mois > 12) return invalide('Le mois doit être compris entre 01 et 12.');
  }
  return t.length === 10 ? validerDate(t) : { valide: true };
}

/** Shapes typed or pasted text into "JJ/MM/AAAA"; a slash appears only once a digit follows it. */
export function masquerDate(texte: string): string {
  const t = texte.trim();
  if (DEBUT_ISO.test(t)) return isoVersDate(t);
  const c = t.replace(/\D/g, '').slice(0, 8);
  if (c.length <= 2) return c;
  if (c.length <= 4) return `${c.slice(0, 2)}/${c.slice(2)}`;
  return `${c.slice(0, 2)}/${c.slice(2, 4)}/${c.slice(4)}`;
}

/** "AAAA-MM-JJ…" becomes "JJ/MM/AAAA"; any other text comes back unchanged. */
export function isoVersDate(texte: string): string {
  const m = DEBUT_ISO.exec(texte.trim());
  return m ? `${m[3]}/${m[2]}/${m[1]}` : texte;
}

/** Character range of the day, month or year part under a caret position. */
export function segmentDate(position: number): { debut: number; fin: number } {
  if (position <= 2) return { debut: 0, fin: 2 };
  if (position <= 5) return { debut: 3, fin: 5 };
  return { debut: 6, fin: 10 };
}

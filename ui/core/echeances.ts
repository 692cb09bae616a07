// What is due across modules: records whose deadline has passed or comes within 7 or 30 days.
// Pure: the records and today's date come in, the dashboard's lines go out.
import type { Valeurs } from '../model/definitions';
import { validerDate } from './dates';
import { module1 } from '../model/definitions/module1';
import { module2 } from '../model/definitions/module2';
import { module5 } from '../model/definitions/module5';

/** Which date of which module is a deadline, and which status means there is nothing left to do. */
interface RegleEcheance {
  moduleId: string;
  table: string;
  champDate: string;
  /** Status value that takes a record out; none for procedures, whose validity ends whatever their state. */
  statutTermine?: string;
}

const REGLES_ECHEANCES: readonly RegleEcheance[] = [
  { moduleId: module1.id, table: module1.table, champDate: 'date_echeance', statutTermine: 'Terminé' },
  { moduleId: module2.id, table: module2.table, champDate: 'date_echeance', statutTermine: 'Terminé' },
  { moduleId: module5.id, table: module5.table, champDate: 'date_expiration' },
];

/** Stores the due dates are read from. */
export const TABLES_ECHEANCES: readonly string[] = REGLES_ECHEANCES.map((r) => r.table);

export type GroupeEcheance = 'retard' | 'sept' | 'trente';

export interface Echeance {
  moduleId: string;
  id: string;
  /** The record's name. */
  libelle: string;
  /** The project it belongs to: the project's title when its code is known, else the stored text. */
  projet: string;
  /** "JJ/MM/AAAA", as stored. */
  date: string;
  /** Days from today to the date: negative when late, 0 today. */
  jours: number;
  exemple: boolean;
  groupe: GroupeEcheance;
}

export interface AFaire {
  retard: Echeance[];
  sept: Echeance[];
  trente: Echeance[];
}

const texte = (v: unknown) => (v == null ? '' : String(v).trim());

const JOUR_MS = 86_400_000;

/** Day number of a valid "JJ/MM/AAAA" date, or null (missing, malformed or not in the calendar). */
function numeroJour(valeur: unknown): number | null {
  const iso = validerDate(texte(valeur)).iso;
  return iso ? Date.UTC(Number(iso.slice(0, 4)), Number(iso.slice(5, 7)) - 1, Number(iso.slice(8, 10))) / JOUR_MS : null;
}

/** Today's day number in the user's time zone. */
const numeroAujourdhui = (instant: Date) =>
  Date.UTC(instant.getFullYear(), instant.getMonth(), instant.getDate()) / JOUR_MS;

/** Days from the day of `instant` to a "JJ/MM/AAAA" date (negative when past), or null without a valid date. */
export function joursJusqua(date: unknown, instant: Date): number | null {
  const jour = numeroJour(date);
  return jour === null ? null : jour - numeroAujourdhui(instant);
}

function groupeDe(jours: number): GroupeEcheance | null {
  if (jours < 0) return 'retard';
  if (jours <= 7) return 'sept';
  if (jours <= 30) return 'trente';
  return null;
}

/**
 * The due lines of the records of one mode, as the module lists show them: training records in
 * training mode, the others (examples included, marked) otherwise. Each group is ordered by date, so
 * the longest overdue comes first.
 */
export function calculerAFaire(
  tables: Readonly<Record<string, readonly Valeurs[] | undefined>>,
  instant: Date,
  formation: boolean,
): AFaire {
  const aujourdhui = numeroAujourdhui(instant);
  const duMode = (f: Valeurs) => (f.est_formation === true) === formation;
  const titresProjets = new Map<string, string>();
  for (const p of tables[module1.table] ?? []) {
    const code = texte(p.code_projet);
    if (code !== '' && duMode(p) && !titresProjets.has(code)) titresProjets.set(code, texte(p.nom_complet));
  }
  const resultat: AFaire = { retard: [], sept: [], trente: [] };
  for (const regle of REGLES_ECHEANCES) {
    for (const fiche of tables[regle.table] ?? []) {
      if (!duMode(fiche) || (regle.statutTermine && fiche.statut === regle.statutTermine)) continue;
      const jour = numeroJour(fiche[regle.champDate]);
      if (jour === null) continue;
      const jours = jour - aujourdhui;
      const groupe = groupeDe(jours);
      if (!groupe) continue;
      const code = texte(fiche.code_projet);
      const libelle = texte(fiche.nom_complet) || texte(fiche.designation) || code || texte(fiche.id);
      resultat[groupe].push({
        moduleId: regle.moduleId,
        id: texte(fiche.id),
        libelle,
        projet: regle.moduleId === module1.id ? code : titresProjets.get(code) || code,
        date: texte(fiche[regle.champDate]),
        jours,
        exemple: fiche.est_exemple === true,
        groupe,
      });
    }
  }
  for (const lignes of [resultat.retard, resultat.sept, resultat.trente]) lignes.sort((a, b) => a.jours - b.jours);
  return resultat;
}

/** How far the date is: "Aujourd'hui", "Demain", "Dans 5 jours", "En retard d'1 jour", "En retard de 3 jours". */
export function delaiEcheance(jours: number): string {
  if (jours === 0) return "Aujourd'hui";
  if (jours === 1) return 'Demain';
  if (jours > 1) return `Dans ${jours} jours`;
  return jours === -1 ? "En retard d'1 jour" : `En retard de ${-jours} jours`;
}

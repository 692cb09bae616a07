// The module screen's CSV buttons: export of the listed records, import of a chosen file.
import { enregistrerFiches } from '../core/fiches';
import { formaterMontant, MONTANT_MAXIMUM } from '../core/formats';
import { encoderBase64, enregistrerFichier } from '../core/hote/fichiers';
import {
  type ApercuImport,
  apercuImport,
  decoderCsv,
  ecrireCsv,
  type LectureCsv,
  type LigneImportee,
  lireCsv,
  MESSAGE_CSV_PAS_TEXTE,
  nomFichierCsv,
  TYPE_MIME_CSV,
} from './csv';
import type { DefinitionModule, Valeurs } from '../model/definitions';

export interface ResultatCsv {
  ok: boolean;
  message: string;
}

const MESSAGE_CSV_ILLISIBLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";
const MESSAGE_IMPORT_REFUSE = 'Rôle Lecteur : import CSV refusé.';

/** Records written per transaction: each durable commit costs milliseconds, one per record took seconds. */
const TAILLE_LOT = 100;

/** "999 999 999 999 999", grouped as amounts are shown. */
const MAXIMUM_LISIBLE = formaterMontant(MONTANT_MAXIMUM, '').trim();

/** Saves the listed records, in their order, as a CSV file; null when the list is empty. */
export async function exporterCsv(def: DefinitionModule, fiches: readonly Valeurs[]): Promise<ResultatCsv | null> {
  if (fiches.length === 0) return null;
  const contenu = encoderBase64(ecrireCsv(def, fiches));
  const resultat = await enregistrerFichier(nomFichierCsv(def), TYPE_MIME_CSV, contenu, false);
  if (!resultat.ok) return { ok: false, message: resultat.message };
  return { ok: true, message: `${fiches.length} ligne(s) CSV exportée(s). ${resultat.message}` };
}

/** The screen's save operation for one new record; a refusal answers ok false, a success the record's id and the record. */
export type EnregistrementCsv = (table: string, valeurs: Valeurs) => Promise<{ ok: boolean; id?: string; fiche?: Valeurs }>;

export interface ContexteImportCsv {
  /** Acting account's identifiant, for the journal. */
  utilisateur: string;
  formation?: boolean;
  /** Where the screen saves elsewhere (collaborator mode), one record at a time; the local store otherwise. */
  enregistrer?: EnregistrementCsv;
  /** Called before the first record and as records are saved. */
  onProgression?: (faites: number, total: number) => void;
}

/** "ligne 4" or "lignes 4, 7, 9, 12, 15…": where to look in the file. */
function numerosDeLignes(numeros: readonly number[]): string {
  const premiers = numeros.slice(0, 5).join(', ');
  return `${numeros.length > 1 ? 'lignes' : 'ligne'} ${premiers}${numeros.length > 5 ? '…' : ''}`;
}

const messageHorsLimites = (horsLimites: readonly number[]) =>
  `${horsLimites.length} ligne(s) non importée(s) : montant ou nombre négatif ou supérieur à ${MAXIMUM_LISIBLE}` +
  ` (${numerosDeLignes(horsLimites)}).`;

function messageImport(importees: readonly LigneImportee[], horsLimites: readonly number[]): string {
  let message = `${importees.length} ligne(s) importée(s) depuis le fichier CSV.`;
  const dates = importees.filter((l) => l.dateAVerifier).map((l) => l.ligne);
  if (dates.length > 0) {
    message +=
      ` ${dates.length} ligne(s) à vérifier : date impossible gardée telle quelle (${numerosDeLignes(dates)}).`;
  }
  if (horsLimites.length > 0) message += ` ${messageHorsLimites(horsLimites)}`;
  return message;
}

/** A file read and previewed, nothing written yet; `apercu.refus` set when it must not be imported. */
export type PreparationImport =
  | { ok: true; lecture: Extract<LectureCsv, { ok: true }>; apercu: ApercuImport }
  | { ok: false; message: string };

/** Reads the chosen file and previews what its import would create; writes nothing. */
export async function preparerImportCsv(def: DefinitionModule, fichier: Blob, peutEcrire: boolean): Promise<PreparationImport> {
  if (!peutEcrire) return { ok: false, message: MESSAGE_IMPORT_REFUSE };
  let texte: string | null;
  try {
    texte = decoderCsv(new Uint8Array(await fichier.arrayBuffer()));
  } catch {
    return { ok: false, message: MESSAGE_CSV_ILLISIBLE };
  }
  if (texte === null) return { ok: false, message: MESSAGE_CSV_PAS_TEXTE };
  const lecture = lireCsv(def, texte);
  if (!lecture.ok) return lecture;
  const apercu = apercuImport(def, lecture);
  // Every line out of bounds: nothing would be written, whatever the columns.
  if (apercu.nombre === 0) apercu.refus = `${messageHorsLimites(lecture.horsLimites)} Rien n'a été importé.`;
  return { ok: true, lecture, apercu };
}

export interface ResultatImportCsv extends ResultatCsv {
  /** Ids of the records created, in the file's order: what "Retirer cet import" deletes. */
  ids: string[];
  /** The records created, as created: what undoing the import checks and deletes. */
  fiches: Valeurs[];
}

/**
 * Creates one record per line read. Locally the records are written by batches, each record with its
 * journal entry; in collaborator mode one by one, a refused record skipped and not counted. Records
 * saved before a failure stay saved (and their ids are given): the caller reloads its list whatever
 * the outcome.
 */
export async function ecrireImportCsv(
  def: DefinitionModule,
  lecture: Extract<LectureCsv, { ok: true }>,
  contexte: ContexteImportCsv,
): Promise<ResultatImportCsv> {
  const { lignes } = lecture;
  const importees: LigneImportee[] = [];
  const ids: string[] = [];
  const fiches: Valeurs[] = [];
  contexte.onProgression?.(0, lignes.length);
  try {
    if (contexte.enregistrer) {
      for (const [i, ligne] of lignes.entries()) {
        const issue = await contexte.enregistrer(def.table, ligne.valeurs);
        if (issue.ok) {
          importees.push(ligne);
          if (issue.id) ids.push(issue.id);
          if (issue.fiche) fiches.push(issue.fiche);
        }
        contexte.onProgression?.(i + 1, lignes.length);
      }
    } else {
      for (let debut = 0; debut < lignes.length; debut += TAILLE_LOT) {
        const lot = lignes.slice(debut, debut + TAILLE_LOT);
        const valeurs = lot.map((l) => l.valeurs);
        const ecrites = await enregistrerFiches(def.table, valeurs, contexte.utilisateur, contexte.formation === true);
        importees.push(...lot);
        ids.push(...ecrites.map((f) => f.id));
        fiches.push(...ecrites);
        contexte.onProgression?.(importees.length, lignes.length);
      }
    }
  } catch {
    const avant = importees.length > 0 ? ` ${importees.length} ligne(s) importée(s) avant l'erreur.` : '';
    return { ok: false, message: MESSAGE_CSV_ILLISIBLE + avant, ids, fiches };
  }
  return { ok: true, message: messageImport(importees, lecture.horsLimites), ids, fiches };
}

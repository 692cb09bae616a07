// The module screen's CSV buttons: export of the listed records, import of a chosen file.
import { enregistrerFiche } from '../core/fiches';
import { encoderBase64, enregistrerFichier } from '../core/hote/fichiers';
import { ecrireCsv, lireCsv, nomFichierCsv, TYPE_MIME_CSV } from './csv';
import type { DefinitionModule, Valeurs } from '../model/definitions';

export interface ResultatCsv {
  ok: boolean;
  message: string;
}

const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
const MESSAGE_CSV_ILLISIBLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";
const MESSAGE_IMPORT_REFUSE = 'Rôle Lecteur : import CSV refusé.';

/** Saves the listed records, in their order, as a CSV file; null when the list is empty. */
export async function exporterCsv(def: DefinitionModule, fiches: readonly Valeurs[]): Promise<ResultatCsv | null> {
  if (fiches.length === 0) return null;
  const contenu = encoderBase64(ecrireCsv(def, fiches));
  const resultat = await enregistrerFichier(nomFichierCsv(def), TYPE_MIME_CSV, contenu, false);
  if (!resultat.ok) return { ok: false, message: resultat.message };
  return { ok: true, message: `${fiches.length} ligne(s) CSV exportée(s). ${resultat.message}` };
}

/** The screen's save operation for one new record; a refusal answers ok false. */
export type EnregistrementCsv = (table: string, valeurs: Valeurs) => Promise<{ ok: boolean }>;

export interface ContexteImportCsv {
  peutEcrire: boolean;
  /** Acting account's identifiant, for the journal. */
  utilisateur: string;
  formation?: boolean;
  /** Where the screen saves elsewhere (collaborator mode); the local store otherwise. */
  enregistrer?: EnregistrementCsv;
}

/**
 * Creates one record per data line of the file, saved one after the other; a refused record is
 * skipped and not counted. Records saved before a failure stay saved: the caller reloads its list
 * whatever the outcome.
 */
export async function importerCsv(
  def: DefinitionModule,
  fichier: Blob,
  contexte: ContexteImportCsv,
): Promise<ResultatCsv> {
  if (!contexte.peutEcrire) return { ok: false, message: MESSAGE_IMPORT_REFUSE };
  const enregistrer: EnregistrementCsv =
    contexte.enregistrer ??
    (async (table, valeurs) => {
      await enregistrerFiche(table, valeurs, contexte.utilisateur, contexte.formation === true);
      return { ok: true };
    });
  try {
    // Not fatal: bytes of another encoding become replacement characters and the text is imported.
    const texte = new TextDecoder('utf-8').decode(await fichier.arrayBuffer());
    const fiches = lireCsv(def, texte);
    if (fiches.length === 0) return { ok: false, message: MESSAGE_CSV_VIDE };
    let nombre = 0;
    for (const valeurs of fiches) {
      if ((await enregistrer(def.table, valeurs)).ok) nombre++;
    }
    return { ok: true, message: `${nombre} ligne(s) importée(s) depuis le fichier CSV.` };
  } catch {
    return { ok: false, message: MESSAGE_CSV_ILLISIBLE };
  }
}

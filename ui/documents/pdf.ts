// PDF files: the engine and its Roboto fonts are loaded on the first request (their own chunk, no
// network), then the finished file goes to the host's file-saving command.
import { enregistrerFichier } from '../core/hote/fichiers';
import { type DocumentA4, libelleOrientation, type Orientation } from './a4';
import { construireDefinitionPdf, type DefinitionPdf } from './definitionPdf';
import { documentFicheVierge } from './documentModule';
import type { DefinitionModule } from '../model/definitions';
import { orientationMemorisee } from './orientations';
import type { StructureOrganisation } from './organisation';

interface MoteurPdf {
  createPdf(definition: DefinitionPdf): { getBase64(): Promise<string> };
}

let moteur: Promise<MoteurPdf> | null = null;

async function chargerMoteur(): Promise<MoteurPdf> {
  const [{ default: pdfMake }, { default: polices }] = await Promise.all([
    import('pdfmake/build/pdfmake.min.js'),
    import('pdfmake/build/vfs_fonts.js'),
  ]);
  pdfMake.addVirtualFileSystem(polices);
  // Images come as data: URLs only; the engine never reaches the network or a file.
  pdfMake.setUrlAccessPolicy(() => false);
  return pdfMake as MoteurPdf;
}

/** Whether the engine is already loaded (the first PDF of a session takes longer). */
export const moteurPdfCharge = () => moteur !== null;

/** Base64 text of the PDF of a page description. A failed load is tried again on the next call. */
export async function pdfEnBase64(definition: DefinitionPdf): Promise<string> {
  moteur ??= chargerMoteur().catch((e) => {
    moteur = null;
    throw e;
  });
  return (await moteur).createPdf(definition).getBase64();
}

export interface ResultatPdf {
  ok: true;
  base64: string;
  definition: DefinitionPdf;
}

export async function genererPdfBase64(doc: DocumentA4): Promise<ResultatPdf> {
  const definition = construireDefinitionPdf(doc);
  return { ok: true, base64: await pdfEnBase64(definition), definition };
}

export interface ResultatExportPdf {
  ok: boolean;
  chemin?: string;
  message: string;
  definition: DefinitionPdf;
  /** Name the file was saved under, to open it again. */
  nomFichier: string;
  base64: string;
}

export const avecExtensionPdf = (nom: string) => (/\.pdf$/i.test(nom) ? nom : `${nom}.pdf`);

/** Builds, converts and saves a document; an engine error rejects, a saving failure is in the result. */
export async function exporterPdf(doc: DocumentA4, nomFichier: string, ouvrirApres = false): Promise<ResultatExportPdf> {
  const { base64, definition } = await genererPdfBase64(doc);
  const nom = avecExtensionPdf(nomFichier);
  const r = await enregistrerFichier(nom, 'application/pdf', base64, ouvrirApres);
  return { ok: r.ok, chemin: r.chemin, message: r.message, definition, nomFichier: nom, base64 };
}

/** Name of an exported module document: "<module id>-<orientation>-<milliseconds>.pdf". */
export const nomFichierModule = (moduleId: string, orientation: Orientation, instant: number) =>
  `${moduleId}-${orientation}-${instant}.pdf`;

/** Status line after a PDF export, or after an export that threw (`erreur`). */
export function messageExportPdf(r: { ok: boolean; message?: string } | null, orientation: Orientation, erreur?: unknown) {
  if (erreur !== undefined) return `Erreur export PDF : ${erreur instanceof Error ? erreur.message : String(erreur)}`;
  const libelle = libelleOrientation(orientation);
  if (r?.message) return `${r.message} (${libelle})`;
  return r?.ok ? `Export PDF terminé (${libelle}).` : "Échec de l'export PDF.";
}

/** The blank paper form of a module, saved as "fiche-vierge-<module id>-<orientation>.pdf". */
export function genererFicheVierge(
  def: DefinitionModule,
  structure: StructureOrganisation,
  orientation: Orientation = orientationMemorisee('vierge'),
): Promise<ResultatExportPdf> {
  const doc = documentFicheVierge(def, structure, orientation);
  return exporterPdf(doc, `fiche-vierge-${def.id}-${doc.orientation}.pdf`);
}

export function messageFicheVierge(r: { ok: boolean; message?: string }, orientation: Orientation): string {
  const libelle = libelleOrientation(orientation);
  if (r.message) return `${r.message} (${libelle})`;
  return r.ok ? `Fiche vierge PDF générée (${libelle}).` : 'Échec fiche vierge.';
}

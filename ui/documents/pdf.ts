// PDF files: the engine runs in a worker started on the first request (its own chunk, no network),
// or in the page where no worker can start; the finished file goes to the host's file-saving command.
import { enregistrerFichier } from '../core/hote/fichiers';
import { type DocumentA4, libelleOrientation, type Orientation } from './a4';
import { documentFicheVierge } from './documentModule';
import type { DefinitionModule } from '../model/definitions';
import { orientationMemorisee } from './orientations';
import { type StructureOrganisation, structureParDefaut } from './organisation';
import type { PageTitre } from './definitionTitre';
import type { ContenuPdf, DemandePdf, ReponsePdf } from './pdf.worker';
import { avertissementVisuels, type VisuelPdf } from './visuelsPdf';

/** Hears the share (0 to 100) of the pages written; the layout before it reports nothing. */
type SurProgressionPdf = (pourcent: number) => void;

/** A finished PDF; `avertissement`: the note on visuals left out, for the status line. */
export interface PdfGenere {
  base64: string;
  avertissement?: string;
}

const genere = (base64: string, omis: readonly VisuelPdf[] = []): PdfGenere =>
  omis.length > 0 ? { base64, avertissement: avertissementVisuels(omis) } : { base64 };

interface Attente {
  contenu: ContenuPdf;
  resoudre: (pdf: PdfGenere) => void;
  rejeter: (e: unknown) => void;
  surProgression?: SurProgressionPdf;
  /** A warm-up: never redone in the page, where it would hold the window. */
  prechauffage?: boolean;
}

// undefined: not started yet; null: no worker here, the page does the work.
let travailleur: Worker | null | undefined;
const attentes = new Map<number, Attente>();
let dernierId = 0;

// A title's layout carries the maker's images: it loads with the engine, not with the page.
async function dansLaPage(contenu: ContenuPdf, surProgression?: SurProgressionPdf): Promise<PdfGenere> {
  const part = surProgression && ((p: number) => surProgression(Math.floor(p * 100)));
  if ('titre' in contenu) {
    const [m, t] = await Promise.all([import('./moteurPdf'), import('./definitionTitre')]);
    return genere(await m.pdfEnBase64(t.construireDefinitionTitre(contenu.titre), part));
  }
  const { pdfDuDocument } = await import('./pdfDocument');
  const pdf = await pdfDuDocument(contenu.doc, part);
  return genere(pdf.base64, pdf.visuelsOmis);
}

// A worker that cannot load (policy, no module workers) hands its requests to the page.
function abandonnerTravailleur() {
  travailleur?.terminate();
  travailleur = null;
  for (const a of attentes.values()) {
    if (a.prechauffage) a.rejeter(new Error('moteur PDF indisponible'));
    else dansLaPage(a.contenu, a.surProgression).then(a.resoudre, a.rejeter);
  }
  attentes.clear();
}

function recevoir({ data }: MessageEvent<ReponsePdf>) {
  const a = attentes.get(data.id);
  if (!a) return;
  if ('pourcent' in data) {
    a.surProgression?.(data.pourcent);
    return;
  }
  attentes.delete(data.id);
  if ('base64' in data) a.resoudre(genere(data.base64, data.visuelsOmis));
  else a.rejeter(new Error(data.erreur));
}

function obtenirTravailleur(): Worker | null {
  if (travailleur !== undefined) return travailleur;
  try {
    travailleur = new Worker(new URL('./pdf.worker.ts', import.meta.url), { type: 'module', name: 'mirelo-pdf' });
    travailleur.onmessage = recevoir;
    travailleur.onerror = (e) => {
      e.preventDefault();
      abandonnerTravailleur();
    };
  } catch {
    travailleur = null;
  }
  return travailleur;
}

function demander(attente: Omit<Attente, 'resoudre' | 'rejeter'>, t: Worker): Promise<PdfGenere> {
  return new Promise((resoudre, rejeter) => {
    dernierId += 1;
    attentes.set(dernierId, { ...attente, resoudre, rejeter });
    t.postMessage({ id: dernierId, ...attente.contenu } satisfies DemandePdf);
  });
}

/** Base64 text of the PDF of a document, with the note on any visual left out. */
export function genererPdfBase64(doc: DocumentA4, surProgression?: SurProgressionPdf): Promise<PdfGenere> {
  return generer({ doc }, surProgression);
}

function generer(contenu: ContenuPdf, surProgression?: SurProgressionPdf): Promise<PdfGenere> {
  const t = obtenirTravailleur();
  return t ? demander({ contenu, surProgression }, t) : dansLaPage(contenu, surProgression);
}

// A short landscape listing: loads the engine and its fonts and runs its code paths once,
// short enough not to delay a request that comes at once.
function documentPrechauffage(): DocumentA4 {
  const colonnes = Array.from({ length: 8 }, (_, i) => i);
  const lignes = 12;
  return {
    titre: 'Préchauffage',
    dateDocument: '01/01/2026',
    structure: structureParDefaut(),
    entetes: colonnes.map((i) => `Colonne ${i + 1}`),
    lignes: Array.from({ length: lignes }, (_, r) => colonnes.map((i) => `Valeur ${r}-${i} 12 500 FCFA`)),
    ligneTotaux: colonnes.map((i) => (i === 0 ? `TOTAL (${lignes})` : '')),
    alignements: colonnes.map((i) => (i % 2 ? 'right' : 'left')),
    signable: true,
    orientation: 'landscape',
    typeDocument: 'liste',
  };
}

/**
 * Starts the worker and gets its engine ready, so that the first PDF takes no longer than the
 * next ones. Does nothing where only the page could do it.
 */
export function prechaufferMoteurPdf() {
  if (travailleur !== undefined) return;
  const t = obtenirTravailleur();
  if (t) demander({ contenu: { doc: documentPrechauffage() }, prechauffage: true }, t).catch(() => {});
}

export interface ResultatExportPdf {
  ok: boolean;
  chemin?: string;
  message: string;
  /** Name the file was saved under, to open it again. */
  nomFichier: string;
  base64: string;
  /** The note on visuals left out of the document, when any was. */
  avertissement?: string;
}

export const avecExtensionPdf = (nom: string) => (/\.pdf$/i.test(nom) ? nom : `${nom}.pdf`);

/** Builds, converts and saves a document; an engine error rejects, a saving failure is in the result. */
export async function exporterPdf(
  doc: DocumentA4,
  nomFichier: string,
  ouvrirApres = false,
  surProgression?: SurProgressionPdf,
): Promise<ResultatExportPdf> {
  const { base64, avertissement } = await genererPdfBase64(doc, surProgression);
  const nom = avecExtensionPdf(nomFichier);
  const r = await enregistrerFichier(nom, 'application/pdf', base64, ouvrirApres);
  return { ok: r.ok, chemin: r.chemin, message: r.message, nomFichier: nom, base64, avertissement };
}

/**
 * Builds and saves a title page (certificate or diploma) under `nomFichier`, not opened after.
 * An engine error rejects; a saving failure is in the result.
 */
export async function exporterTitrePdf(page: PageTitre, nomFichier: string): Promise<ResultatExportPdf> {
  const { base64 } = await generer({ titre: page });
  const nom = avecExtensionPdf(nomFichier);
  const r = await enregistrerFichier(nom, 'application/pdf', base64, false);
  return { ok: r.ok, chemin: r.chemin, message: r.message, nomFichier: nom, base64 };
}

/** Name of an exported module document: "<module id>-<orientation>-<milliseconds>.pdf". */
export const nomFichierModule = (moduleId: string, orientation: Orientation, instant: number) =>
  `${moduleId}-${orientation}-${instant}.pdf`;

type Resultat = { ok: boolean; message?: string; avertissement?: string };
const avecAvertissement = (message: string, r: Resultat | null) => (r?.avertissement ? `${message} ${r.avertissement}` : message);

/** Status line after a PDF export, or after an export that threw (`erreur`). */
export function messageExportPdf(r: Resultat | null, orientation: Orientation, erreur?: unknown) {
  if (erreur !== undefined) return `Erreur export PDF : ${erreur instanceof Error ? erreur.message : String(erreur)}`;
  const libelle = libelleOrientation(orientation);
  if (r?.message) return avecAvertissement(`${r.message} (${libelle})`, r);
  return r?.ok ? avecAvertissement(`Export PDF terminé (${libelle}).`, r) : "Échec de l'export PDF.";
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

export function messageFicheVierge(r: Resultat, orientation: Orientation): string {
  const libelle = libelleOrientation(orientation);
  if (r.message) return avecAvertissement(`${r.message} (${libelle})`, r);
  return r.ok ? avecAvertissement(`Fiche vierge PDF générée (${libelle}).`, r) : 'Échec fiche vierge.';
}

// PDF files: the engine runs in a worker started on the first request (its own chunk, no network),
// or in the page where no worker can start; the finished file goes to the host's file-saving command.
import { enregistrerFichier } from '../core/hote/fichiers';
import { type DocumentA4, libelleOrientation, type Orientation } from './a4';
import { construireDefinitionPdf } from './definitionPdf';
import { documentFicheVierge } from './documentModule';
import type { DefinitionModule } from '../model/definitions';
import { orientationMemorisee } from './orientations';
import { type StructureOrganisation, structureParDefaut } from './organisation';
import type { PageTitre } from './definitionTitre';
import type { ContenuPdf, DemandePdf, ReponsePdf } from './pdf.worker';

/** Hears the share (0 to 100) of the pages written; the layout before it reports nothing. */
type SurProgressionPdf = (pourcent: number) => void;

interface Attente {
  contenu: ContenuPdf;
  resoudre: (base64: string) => void;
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
async function dansLaPage(contenu: ContenuPdf, surProgression?: SurProgressionPdf): Promise<string> {
  const [m, definition] = await Promise.all([
    import('./moteurPdf'),
    'titre' in contenu
      ? import('./definitionTitre').then((t) => t.construireDefinitionTitre(contenu.titre))
      : construireDefinitionPdf(contenu.doc),
  ]);
  return m.pdfEnBase64(definition, surProgression && ((part) => surProgression(Math.floor(part * 100))));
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
  if ('base64' in data) a.resoudre(data.base64);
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

function demander(attente: Omit<Attente, 'resoudre' | 'rejeter'>, t: Worker): Promise<string> {
  return new Promise((resoudre, rejeter) => {
    dernierId += 1;
    attentes.set(dernierId, { ...attente, resoudre, rejeter });
    t.postMessage({ id: dernierId, ...attente.contenu } satisfies DemandePdf);
  });
}

/** Base64 text of the PDF of a document. */
export function genererPdfBase64(doc: DocumentA4, surProgression?: SurProgressionPdf): Promise<string> {
  return generer({ doc }, surProgression);
}

function generer(contenu: ContenuPdf, surProgression?: SurProgressionPdf): Promise<string> {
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
}

export const avecExtensionPdf = (nom: string) => (/\.pdf$/i.test(nom) ? nom : `${nom}.pdf`);

/** Builds, converts and saves a document; an engine error rejects, a saving failure is in the result. */
export async function exporterPdf(
  doc: DocumentA4,
  nomFichier: string,
  ouvrirApres = false,
  surProgression?: SurProgressionPdf,
): Promise<ResultatExportPdf> {
  const base64 = await genererPdfBase64(doc, surProgression);
  const nom = avecExtensionPdf(nomFichier);
  const r = await enregistrerFichier(nom, 'application/pdf', base64, ouvrirApres);
  return { ok: r.ok, chemin: r.chemin, message: r.message, nomFichier: nom, base64 };
}

/**
 * Builds and saves a title page (certificate or diploma) under `nomFichier`, not opened after.
 * An engine error rejects; a saving failure is in the result.
 */
export async function exporterTitrePdf(page: PageTitre, nomFichier: string): Promise<ResultatExportPdf> {
  const base64 = await generer({ titre: page });
  const nom = avecExtensionPdf(nomFichier);
  const r = await enregistrerFichier(nom, 'application/pdf', base64, false);
  return { ok: r.ok, chemin: r.chemin, message: r.message, nomFichier: nom, base64 };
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

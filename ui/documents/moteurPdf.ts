// The PDF engine and its Roboto fonts, bundled with the application (no network). It runs in the PDF
// worker, or in the page when no worker can start.
import pdfMake from 'pdfmake/build/pdfmake.min.js';
import polices from 'pdfmake/build/vfs_fonts.js';
import { type DefinitionPdf, verifierMiseEnPage } from './definitionPdf';

let pret = false;

function moteur() {
  if (!pret) {
    pdfMake.addVirtualFileSystem(polices);
    // Images come as data: URLs only; the engine never reaches the network or a file.
    pdfMake.setUrlAccessPolicy(() => false);
    pret = true;
  }
  return pdfMake;
}

/**
 * Base64 text of the PDF of a page description; `surProgression` hears the share of drawn page
 * items (0 to 1) once the layout is done. Only the faces a document uses are embedded, as subsets.
 * Rejects when the layout left the document's table off the page.
 */
export async function pdfEnBase64(definition: DefinitionPdf, surProgression?: (part: number) => void): Promise<string> {
  const m = moteur();
  // Read by createPdf at once, so each call keeps its own listener.
  m.setProgressCallback(surProgression);
  const base64 = await m.createPdf(definition).getBase64();
  const faute = verifierMiseEnPage(definition);
  if (faute) throw new Error(faute);
  return base64;
}

/** Whether the engine can draw this image (a data: URL); a tiny page is laid out to find out. */
export async function imageAcceptee(image: string): Promise<boolean> {
  const m = moteur();
  m.setProgressCallback(undefined);
  try {
    await m.createPdf({ content: [{ image, fit: [8, 8] }] }).getBase64();
    return true;
  } catch {
    return false;
  }
}

// The PDF engine and its Roboto fonts, bundled with the application (no network). It runs in the PDF
// worker, or in the page when no worker can start.
import pdfMake from 'pdfmake/build/pdfmake.min.js';
import polices from 'pdfmake/build/vfs_fonts.js';
import type { DefinitionPdf } from './definitionPdf';

let pret = false;

/**
 * Base64 text of the PDF of a page description; `surProgression` hears the share of drawn page
 * items (0 to 1) once the layout is done. Only the faces a document uses are embedded, as subsets.
 */
export function pdfEnBase64(definition: DefinitionPdf, surProgression?: (part: number) => void): Promise<string> {
  if (!pret) {
    pdfMake.addVirtualFileSystem(polices);
    // Images come as data: URLs only; the engine never reaches the network or a file.
    pdfMake.setUrlAccessPolicy(() => false);
    pret = true;
  }
  // Read by createPdf at once, so each call keeps its own listener.
  pdfMake.setProgressCallback(surProgression);
  return pdfMake.createPdf(definition).getBase64();
}

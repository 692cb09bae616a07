// A document's PDF that an unreadable visual cannot break: when the engine refuses the document
// and one of its active visuals is the cause, the document is made again without that visual,
// and the caller is told which ones were left out.
import type { DocumentA4 } from './a4';
import { construireDefinitionPdf } from './definitionPdf';
import { imageAcceptee, pdfEnBase64 } from './moteurPdf';
import { CHAMPS_VISUELS, documentSansVisuels, type VisuelPdf, visuelsActifs } from './visuelsPdf';

export interface PdfDocument {
  base64: string;
  visuelsOmis: VisuelPdf[];
}

/** The PDF of a document; an engine error that no visual explains rejects as before. */
export async function pdfDuDocument(doc: DocumentA4, surProgression?: (part: number) => void): Promise<PdfDocument> {
  try {
    return { base64: await pdfEnBase64(construireDefinitionPdf(doc), surProgression), visuelsOmis: [] };
  } catch (erreur) {
    const omis: VisuelPdf[] = [];
    for (const v of visuelsActifs(doc.structure)) {
      if (!(await imageAcceptee(doc.structure[CHAMPS_VISUELS[v].image] ?? ''))) omis.push(v);
    }
    if (omis.length === 0) throw erreur;
    const base64 = await pdfEnBase64(construireDefinitionPdf(documentSansVisuels(doc, omis)), surProgression);
    return { base64, visuelsOmis: omis };
  }
}

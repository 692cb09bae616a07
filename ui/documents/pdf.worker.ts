// The PDF worker: lays out and writes PDFs away from the page, so the window stays responsive
// while a long listing is built. One request at a time, in the order received.
import type { DocumentA4 } from './a4';
import { construireDefinitionTitre, type PageTitre } from './definitionTitre';
import { pdfEnBase64 } from './moteurPdf';
import { pdfDuDocument } from './pdfDocument';
import type { VisuelPdf } from './visuelsPdf';

/** What to lay out: a document (listing or record sheet) or a title page. */
export type ContenuPdf = { doc: DocumentA4 } | { titre: PageTitre };

export type DemandePdf = { id: number } & ContenuPdf;

/**
 * A finished PDF (with the visuals left out because the engine could not read them), an engine
 * error, or the share (0 to 100, by tens) of the pages written so far.
 */
export type ReponsePdf =
  | { id: number; base64: string; visuelsOmis?: VisuelPdf[] }
  | { id: number; erreur: string }
  | { id: number; pourcent: number };

const portee = self as unknown as {
  onmessage: (e: MessageEvent<DemandePdf>) => void;
  postMessage: (r: ReponsePdf) => void;
};

async function traiter(demande: DemandePdf) {
  const { id } = demande;
  let dernier = -1;
  const surProgression = (part: number) => {
    // Steps of 10: each one redraws the page's status line, which takes time from the engine.
    const pourcent = Math.floor(part * 10) * 10;
    if (pourcent === dernier) return;
    dernier = pourcent;
    portee.postMessage({ id, pourcent });
  };
  try {
    if ('titre' in demande) {
      portee.postMessage({ id, base64: await pdfEnBase64(construireDefinitionTitre(demande.titre), surProgression) });
    } else {
      portee.postMessage({ id, ...(await pdfDuDocument(demande.doc, surProgression)) });
    }
  } catch (e) {
    portee.postMessage({ id, erreur: e instanceof Error ? e.message : String(e) });
  }
}

let file = Promise.resolve();
portee.onmessage = ({ data }) => {
  file = file.then(() => traiter(data));
};

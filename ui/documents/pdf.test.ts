// @vitest-environment node
// Where PDFs are made: the worker's answers reach the caller, and when no worker can start or load,
// the page does the work, except warm-ups, which would only hold the window.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DocumentA4 } from './a4';
import { structureParDefaut } from './organisation';
import type { DemandePdf, ReponsePdf } from './pdf.worker';

const doc: DocumentA4 = {
  titre: 'Liste',
  dateDocument: '01/02/2026',
  structure: structureParDefaut(),
  entetes: ['A'],
  lignes: [['1']],
  alignements: ['left'],
  signable: false,
  typeDocument: 'liste',
};
const dansLaPage = vi.fn(async () => 'PAGE');
let crees: FauxTravailleur[] = [];

/** A worker whose answers the test writes; `charge: false` fails to load like a refused script. */
class FauxTravailleur {
  static charge = true;
  static repondre: (d: DemandePdf) => ReponsePdf[];
  onmessage: ((e: { data: ReponsePdf }) => void) | null = null;
  onerror: ((e: { preventDefault(): void }) => void) | null = null;
  demandes: DemandePdf[] = [];
  constructor() {
    crees.push(this);
    if (!FauxTravailleur.charge) setTimeout(() => this.onerror?.({ preventDefault() {} }));
  }
  postMessage(d: DemandePdf) {
    this.demandes.push(d);
    if (FauxTravailleur.charge) setTimeout(() => FauxTravailleur.repondre(d).forEach((data) => this.onmessage?.({ data })));
  }
  terminate() {}
}

beforeEach(() => {
  vi.resetModules();
  vi.doMock('./moteurPdf', () => ({ pdfEnBase64: dansLaPage }));
  dansLaPage.mockClear();
  crees = [];
  FauxTravailleur.charge = true;
  FauxTravailleur.repondre = ({ id }) => [{ id, pourcent: 40 }, { id, base64: 'TRAVAILLEUR' }];
});
afterEach(() => vi.unstubAllGlobals());

describe('genererPdfBase64', () => {
  it('returns the worker’s file and relays its progress; an engine error rejects with its text', async () => {
    vi.stubGlobal('Worker', FauxTravailleur);
    const { genererPdfBase64 } = await import('./pdf');
    const progression: number[] = [];
    expect(await genererPdfBase64(doc, (p) => progression.push(p))).toBe('TRAVAILLEUR');
    expect(progression).toEqual([40]);
    expect(crees[0].demandes[0]).toMatchObject({ doc });
    FauxTravailleur.repondre = ({ id }) => [{ id, erreur: 'image illisible' }];
    await expect(genererPdfBase64(doc)).rejects.toThrow('image illisible');
    expect(crees).toHaveLength(1);
    expect(dansLaPage).not.toHaveBeenCalled();
  });

  it('hands a worker’s requests to the page when its script cannot load, warm-up excepted, and keeps to the page', async () => {
    FauxTravailleur.charge = false;
    vi.stubGlobal('Worker', FauxTravailleur);
    const { genererPdfBase64, prechaufferMoteurPdf } = await import('./pdf');
    prechaufferMoteurPdf();
    expect(await genererPdfBase64(doc)).toBe('PAGE');
    expect(await genererPdfBase64(doc)).toBe('PAGE');
    expect(dansLaPage).toHaveBeenCalledTimes(2);
    expect(crees).toHaveLength(1);
  });

  it('uses the page where workers do not exist, and warms nothing up there', async () => {
    const { genererPdfBase64, prechaufferMoteurPdf } = await import('./pdf');
    prechaufferMoteurPdf();
    expect(dansLaPage).not.toHaveBeenCalled();
    expect(await genererPdfBase64(doc)).toBe('PAGE');
  });
});

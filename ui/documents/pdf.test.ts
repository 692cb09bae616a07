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
const dansLaPage = vi.fn(async (_definition: unknown): Promise<string> => 'PAGE');
const imageAcceptee = vi.fn(async (_image: string) => true);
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
  vi.doMock('./moteurPdf', () => ({ pdfEnBase64: dansLaPage, imageAcceptee }));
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
    expect(await genererPdfBase64(doc, (p) => progression.push(p))).toEqual({ base64: 'TRAVAILLEUR' });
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
    expect(await genererPdfBase64(doc)).toEqual({ base64: 'PAGE' });
    expect(await genererPdfBase64(doc)).toEqual({ base64: 'PAGE' });
    expect(dansLaPage).toHaveBeenCalledTimes(2);
    expect(crees).toHaveLength(1);
  });

  it('uses the page where workers do not exist, and warms nothing up there', async () => {
    const { genererPdfBase64, prechaufferMoteurPdf } = await import('./pdf');
    prechaufferMoteurPdf();
    expect(dansLaPage).not.toHaveBeenCalled();
    expect(await genererPdfBase64(doc)).toEqual({ base64: 'PAGE' });
  });
});

describe('a visual the engine refuses', () => {
  const LOGO = 'data:image/webp;base64,UklGRg==';
  const CACHET = 'data:image/png;base64,iVBORw0KGgo=';
  const avecVisuels = {
    ...doc,
    signable: true,
    structure: { ...structureParDefaut(), afficherLogo: true, logoDataUrl: LOGO, apposerCachet: true, cachetDataUrl: CACHET },
  };

  it('is left out and named in the note; the document is made again without it only', async () => {
    dansLaPage.mockImplementation(async (definition: unknown) => {
      if (JSON.stringify(definition).includes(LOGO)) throw new Error('Invalid image: Error: Unknown image format.');
      return 'SANS-LOGO';
    });
    imageAcceptee.mockImplementation(async (image: string) => image !== LOGO);
    const { genererPdfBase64 } = await import('./pdf');
    const pdf = await genererPdfBase64(avecVisuels);
    expect(pdf).toEqual({
      base64: 'SANS-LOGO',
      avertissement: 'Document créé sans le logo : image illisible pour le PDF, à importer de nouveau dans les Paramètres.',
    });
    expect(JSON.stringify(dansLaPage.mock.calls.at(-1))).toContain(CACHET);
  });

  it('an engine error that no visual explains still rejects', async () => {
    dansLaPage.mockImplementation(async () => {
      throw new Error('panne');
    });
    imageAcceptee.mockImplementation(async () => true);
    const { genererPdfBase64 } = await import('./pdf');
    await expect(genererPdfBase64(avecVisuels)).rejects.toThrow('panne');
  });
  afterEach(() => dansLaPage.mockImplementation(async () => 'PAGE'));
});

describe('the status line', () => {
  it('adds the note on left-out visuals after the saving message', async () => {
    const { messageExportPdf } = await import('./pdf');
    const { avertissementVisuels } = await import('./visuelsPdf');
    const avertissement = avertissementVisuels(['logo', 'signature', 'cachet']);
    expect(avertissement).toBe(
      'Document créé sans le logo, la signature et le cachet : image illisible pour le PDF, à importer de nouveau dans les Paramètres.',
    );
    expect(messageExportPdf({ ok: true, message: 'Fichier enregistré dans : /d/a.pdf', avertissement }, 'landscape')).toBe(
      `Fichier enregistré dans : /d/a.pdf (Paysage (A4 horizontal)) ${avertissement}`,
    );
  });
});

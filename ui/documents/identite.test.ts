import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { lire, lireJournal, utiliserFabrique } from '../core/base';
import { fixerHorloge } from '../core/horloge';
import { type EntreeJournal, verifierJournal } from '../core/journal';
import { enregistrerIdentite, lireImageDataUrl, MESSAGE_IMAGE_ILLISIBLE } from './identite';
import { type StructureOrganisation, structureAvecPays, structureParDefaut } from './organisation';

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  fixerHorloge(() => Date.UTC(2026, 5, 2, 10));
});
afterEach(() => {
  fixerHorloge(null);
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const journal = () => lireJournal<EntreeJournal>();
const identite = (changements: Partial<StructureOrganisation> = {}): StructureOrganisation => ({
  ...structureAvecPays(structureParDefaut(), 'SN'),
  nomOrganisme: 'Bâtir | Ensemble',
  signataireNom: 'Awa Ndiaye',
  apposerSignature: true,
  signatureDataUrl: 'data:image/png;base64,iVBORw0KGgo=',
  ...changements,
});

describe('enregistrerIdentite', () => {
  test('stores the whole identity under parametres "structure", with one chained journal entry', async () => {
    expect(await enregistrerIdentite(identite(), 'awa')).toBe(true);
    expect(await lire('parametres', 'structure')).toEqual({ cle: 'structure', valeur: identite() });

    // An empty name is stored as it stands; no signed-in account acts as the owner.
    expect(await enregistrerIdentite(identite({ nomOrganisme: '' }), '')).toBe(true);
    expect((await journal()).map((e) => [e.horodatage, e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['2026-06-02T10:00:00.000Z', 'awa', 'MAJ_PARAMETRES', 'structure', 'Bâtir | Ensemble'],
      ['2026-06-02T10:00:00.000Z', 'proprietaire', 'MAJ_PARAMETRES', 'structure', ''],
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 2 });
  });

  const ECHECS: [string, () => Promise<boolean>][] = [
    ['full storage', () => {
      vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
        throw new DOMException('Quota dépassé', 'QuotaExceededError');
      });
      return enregistrerIdentite(identite(), 'awa');
    }],
    ['a value that cannot be stored', () => enregistrerIdentite(identite({ rappel: () => 0 } as never), 'awa')],
    // Fails at the journal add, after the identity was put.
    ['a journal entry that cannot be stored', () => enregistrerIdentite(identite(), (() => 'x') as unknown as string)],
  ];
  test.each(ECHECS)('%s: answers false and stores neither the identity nor the entry', async (_cas, echec) => {
    await enregistrerIdentite(structureParDefaut(), 'awa');
    const avant = await journal();
    expect(await echec()).toBe(false);
    vi.restoreAllMocks();
    expect(await lire('parametres', 'structure')).toEqual({ cle: 'structure', valeur: structureParDefaut() });
    expect(await journal()).toEqual(avant);
  });
});

describe('lireImageDataUrl', () => {
  test('reads the whole file as a data: URL of its type', async () => {
    const octets = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 255]);
    const issue = await lireImageDataUrl(new File([octets], 'logo.png', { type: 'image/png' }));
    expect(issue).toEqual({ ok: true, dataUrl: `data:image/png;base64,${Buffer.from(octets).toString('base64')}` });
  });

  // A reader that fails the way a file removed or unreadable on disk does.
  class LecteurEnEchec extends EventTarget {
    result = null;
    constructor(private readonly evenement: string) {
      super();
    }
    readAsDataURL() {
      setTimeout(() => this.dispatchEvent(new Event(this.evenement)));
    }
  }
  test.each(['error', 'abort'])('a read ending in "%s" gives the French message', async (evenement) => {
    vi.stubGlobal('FileReader', class extends LecteurEnEchec {
      constructor() {
        super(evenement);
      }
    });
    expect(await lireImageDataUrl(new File(['x'], 'a.png'))).toEqual({ ok: false, message: MESSAGE_IMAGE_ILLISIBLE });
  });

  test('something that is not a file gives the French message', async () => {
    expect(await lireImageDataUrl({} as Blob)).toEqual({ ok: false, message: MESSAGE_IMAGE_ILLISIBLE });
  });
});

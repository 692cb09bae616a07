import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { lireJournal, lireTout, utiliserFabrique } from '../core/base';
import type { FicheModule } from '../core/fiches';
import { fixerHorloge } from '../core/horloge';
import { ecrireCsv } from './csv';
import { appliquerCalculs, moduleParId, type Valeurs } from '../model/definitions';
import { exporterCsv, importerCsv } from './echangeCsv';

const module1 = moduleParId('module1');
const TABLE = module1.table;
const exemples = module1.exemples.map((e) => appliquerCalculs(module1, e));

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  fixerHorloge(() => new Date(2026, 11, 1, 10, 30));
});
afterEach(() => {
  fixerHorloge(null);
  vi.unstubAllGlobals();
});

/** The mobile shell's saving operation: it receives every argument of the save. */
const saveFile = (resultat: () => Promise<{ path: string }>) => {
  const espion = vi.fn((_args: { base64: string }) => resultat());
  vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: { MireloNative: { saveFile: espion } } });
  return espion;
};

describe('exporterCsv', () => {
  it('saves the listed records as a UTF-8 CSV file named after the module and today', async () => {
    const espion = saveFile(async () => ({ path: '/Documents/module1-01-12-2026.csv' }));
    expect(await exporterCsv(module1, exemples)).toEqual({
      ok: true,
      message: '4 ligne(s) CSV exportée(s). Fichier enregistré dans : /Documents/module1-01-12-2026.csv',
    });
    expect(espion).toHaveBeenCalledWith(
      expect.objectContaining({
        filename: 'module1-01-12-2026.csv',
        mimeType: 'text/csv;charset=utf-8',
        openAfter: false,
      }),
    );
    const octets = Buffer.from(espion.mock.calls[0][0].base64, 'base64');
    expect([...octets.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(octets.toString('utf8')).toBe(ecrireCsv(module1, exemples));
  });

  it('reports a failed save with its message alone, and does nothing for an empty list', async () => {
    const espion = saveFile(async () => {
      throw new Error('disque plein');
    });
    expect(await exporterCsv(module1, exemples)).toEqual({
      ok: false,
      message: "Échec d'enregistrement Android : disque plein",
    });
    espion.mockClear();
    expect(await exporterCsv(module1, [])).toBeNull();
    expect(espion).not.toHaveBeenCalled();
  });
});

const fichier = (texte: string | Uint8Array) => new Blob([texte as BlobPart], { type: 'text/csv' });
const proprietaire = { peutEcrire: true, utilisateur: 'awa' };
const stockees = () => lireTout<FicheModule>(TABLE);

describe('importerCsv', () => {
  it('creates a new record per line each time the file is imported, journalled under the user', async () => {
    const csv = fichier(ecrireCsv(module1, exemples.slice(0, 2)));
    for (let i = 0; i < 2; i++) {
      expect(await importerCsv(module1, csv, proprietaire)).toEqual({
        ok: true,
        message: '2 ligne(s) importée(s) depuis le fichier CSV.',
      });
    }
    const fiches = await stockees();
    expect(new Set(fiches.map((f) => f.id)).size).toBe(4);
    const codes = fiches.map((f) => f.code_projet).sort();
    expect(codes).toEqual(['PRJ-2026-001', 'PRJ-2026-001', 'PRJ-2026-002', 'PRJ-2026-002']);
    for (const f of fiches) {
      expect(f).toMatchObject({ version_enregistrement: 1, est_exemple: false, est_formation: false });
    }
    const journal = await lireJournal<{ utilisateur: string; action: string }>({ sens: 'asc' });
    expect(journal.map((e) => `${e.utilisateur} ${e.action}`)).toEqual(Array(4).fill('awa CREATION'));
  });

  it('saves training records in training mode, without journal', async () => {
    await importerCsv(module1, fichier('code_projet\nP-1'), { ...proprietaire, formation: true });
    expect(await stockees()).toEqual([expect.objectContaining({ code_projet: 'P-1', est_formation: true })]);
    expect(await lireJournal({ sens: 'asc' })).toEqual([]);
  });

  it.each([
    ['a reader', { peutEcrire: false, utilisateur: 'lea' }, fichier('code_projet\nP-1'), 'Rôle Lecteur : import CSV refusé.'],
    [
      'a header alone',
      proprietaire,
      fichier('\uFEFFCode projet;Intitulé du projet\r\n'),
      'Le fichier CSV ne contient aucune donnée à importer.',
    ],
    [
      'an unreadable file',
      proprietaire,
      { arrayBuffer: () => Promise.reject(new Error('NotReadableError')) } as unknown as Blob,
      "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.",
    ],
  ])('refuses %s and writes nothing', async (_cas, contexte, csv, message) => {
    expect(await importerCsv(module1, csv, contexte)).toEqual({ ok: false, message });
    expect(await stockees()).toEqual([]);
  });

  it('skips refused records, and keeps those saved before a failure', async () => {
    const csv = fichier('code_projet\nA\nB\nC\nD');
    const refuseB = async (_table: string, v: Valeurs) => ({ ok: v.code_projet !== 'B' });
    expect(await importerCsv(module1, csv, { ...proprietaire, enregistrer: refuseB })).toEqual({
      ok: true,
      message: '3 ligne(s) importée(s) depuis le fichier CSV.',
    });

    const recus: unknown[] = [];
    const echoueSurC = async (table: string, v: Valeurs) => {
      if (v.code_projet === 'C') throw new Error('QuotaExceededError');
      recus.push([table, v.code_projet]);
      return { ok: true };
    };
    expect(await importerCsv(module1, csv, { ...proprietaire, enregistrer: echoueSurC })).toEqual({
      ok: false,
      message: "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.",
    });
    expect(recus).toEqual([
      [TABLE, 'A'],
      [TABLE, 'B'],
    ]);
  });

  it('reads a file in another encoding as UTF-8 with replacement characters', async () => {
    // "Brazzaville" then é in Latin-1 (0xE9), which is not valid UTF-8.
    const octets = new Uint8Array([...new TextEncoder().encode('lieu_projet\nBrazzaville '), 0xe9]);
    await importerCsv(module1, fichier(octets), proprietaire);
    expect((await stockees())[0].lieu_projet).toBe('Brazzaville \uFFFD');
  });
});

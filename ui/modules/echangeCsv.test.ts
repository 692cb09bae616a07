import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { lireJournal, lireTout, utiliserFabrique } from '../core/base';
import { verifierJournal } from '../core/journal';
import type { FicheModule } from '../core/fiches';
import { fixerHorloge } from '../core/horloge';
import { ecrireCsv } from './csv';
import { appliquerCalculs, moduleParId, type Valeurs } from '../model/definitions';
import { type ContexteImportCsv, ecrireImportCsv, exporterCsv, preparerImportCsv } from './echangeCsv';

const module1 = moduleParId('module1');
const module3 = moduleParId('module3');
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

/** The screen's flow: preview, refusal or the user's go-ahead, then the writes. */
async function importerCsv(
  def: typeof module1,
  csv: Blob,
  contexte: ContexteImportCsv & { peutEcrire: boolean },
): Promise<{ ok: boolean; message: string }> {
  const preparation = await preparerImportCsv(def, csv, contexte.peutEcrire);
  if (!preparation.ok) return preparation;
  if (preparation.apercu.refus) return { ok: false, message: preparation.apercu.refus };
  const { ok, message } = await ecrireImportCsv(def, preparation.lecture, contexte);
  return { ok, message };
}

/** The mobile shell's saving operation: it receives every argument of the save. */
const saveFile = (resultat: () => Promise<{ path: string }>) => {
  const espion = vi.fn((_args: { base64: string }) => resultat());
  vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: { MireloNative: { saveFile: espion } } });
  return espion;
};

describe('exporterCsv', () => {
  it('saves the listed records as a UTF-8 CSV file named after the module and today', async () => {
    const espion = saveFile(async () => ({ path: '/Documents/module1-01-12-2026-10-30-00.csv' }));
    expect(await exporterCsv(module1, exemples)).toEqual({
      ok: true,
      message: '4 ligne(s) CSV exportée(s). Fichier enregistré dans : /Documents/module1-01-12-2026-10-30-00.csv',
    });
    expect(espion).toHaveBeenCalledWith(
      expect.objectContaining({
        filename: 'module1-01-12-2026-10-30-00.csv',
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

const fichier = (...parties: (string | number[])[]) =>
  new Blob(parties.map((p) => (typeof p === 'string' ? p : new Uint8Array(p))) as BlobPart[], { type: 'text/csv' });
const proprietaire = { peutEcrire: true, utilisateur: 'awa' };
const stockees = (table = TABLE) => lireTout<FicheModule>(table);

/** UTF-16 LE bytes with their BOM. */
const utf16le = (texte: string) => [0xff, 0xfe, ...[...texte].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8])];

const MESSAGE_ILLISIBLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";

describe('importerCsv', () => {
  // Module 3 ("Budget"): what users import most, from spreadsheets.
  it.each([
    [
      'UTF-8 with BOM, labels',
      fichier('\uFEFFPoste ou achat;Quantité;Coût unitaire\r\nBéton;3;1500\r\n'),
      '1 ligne(s) importée(s) depuis le fichier CSV.',
      [{ designation: 'Béton', quantite: 3, montant_total: 4500 }],
    ],
    [
      'UTF-16 LE with BOM, tabs inside values and keys as headers',
      fichier(utf16le('designation,quantite,prix_unitaire\r\n"Béton\tgris",2,10\r\n')),
      '1 ligne(s) importée(s) depuis le fichier CSV.',
      [{ designation: 'Béton\tgris', quantite: 2, montant_total: 20 }],
    ],
    [
      // A French spreadsheet's "CSV séparateur point-virgule": é is 0xE9.
      'Windows-1252 with ";" and accented headers, then a trailing ";;;;;;" line',
      fichier('Poste ou achat;Quantit', [0xe9], ';Co', [0xfb], 't unitaire\r\nB', [0xe9], 'ton;4;2500\r\n;;;;;;\r\n'),
      '1 ligne(s) importée(s) depuis le fichier CSV.',
      [{ designation: 'Béton', quantite: 4, montant_total: 10_000 }],
    ],
    [
      'ISO and impossible dates',
      fichier('Poste ou achat;Date dépense\nA;2026-03-15\nB;31/02/2025\nC;1/4/2026'),
      '3 ligne(s) importée(s) depuis le fichier CSV. 1 ligne(s) à vérifier : date impossible gardée telle quelle (ligne 3).',
      [
        { designation: 'A', date_depense: '15/03/2026' },
        { designation: 'B', date_depense: '31/02/2025' },
        { designation: 'C', date_depense: '01/04/2026' },
      ],
    ],
    [
      'negative or too large amounts: those lines are left out',
      fichier('Poste ou achat;Quantité;Coût unitaire\nA;-2;-1500\nB;1;2000\nC;1;1e18'),
      '1 ligne(s) importée(s) depuis le fichier CSV. 2 ligne(s) non importée(s) : montant ou nombre négatif ou ' +
        'supérieur à 999 999 999 999 999 (lignes 2, 4).',
      [{ designation: 'B', montant_total: 2000 }],
    ],
    [
      'a PNG image renamed .csv',
      fichier([0x89], 'PNG\r\n', [0x1a, 0x0a, 0, 0, 0, 0x0d], 'IHDR', [0, 0, 0, 1, 0, 0, 0, 1, 8, 6]),
      "Ce fichier n'est pas un fichier texte CSV (image, document ou fichier abîmé ?). Rien n'a été importé.",
      [],
    ],
    [
      'headers that match no field',
      fichier('Nom;Prix;Date\nBéton;1500;01/02/2026\nSable;800;02/02/2026'),
      "Aucune colonne de ce fichier ne correspond à un champ du module (en-têtes attendus, par ex. « N° poste budget » " +
        "ou « numero_poste »). Rien n'a été importé.",
      [],
    ],
    ['a header alone', fichier('\uFEFFPoste ou achat;Quantité\r\n;;\r\n'), 'Le fichier CSV ne contient aucune donnée à importer.', []],
  ])('%s', async (_cas, csv, message, attendues) => {
    const resultat = await importerCsv(module3, csv, proprietaire);
    expect(resultat).toEqual({ ok: attendues.length > 0, message });
    const fiches = (await stockees(module3.table)).sort((a, b) => String(a.designation).localeCompare(String(b.designation)));
    expect(fiches).toEqual(attendues.map((a) => expect.objectContaining(a)));
  });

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

  it('writes 250 lines by batches with one chained journal entry per record, reporting progress', async () => {
    const progression: string[] = [];
    const csv = fichier(`Poste ou achat\n${Array.from({ length: 250 }, (_, i) => `Poste ${i}`).join('\n')}`);
    const resultat = await importerCsv(module3, csv, {
      ...proprietaire,
      onProgression: (faites, total) => progression.push(`${faites}/${total}`),
    });
    expect(resultat.message).toBe('250 ligne(s) importée(s) depuis le fichier CSV.');
    expect(progression).toEqual(['0/250', '100/250', '200/250', '250/250']);
    const fiches = await stockees(module3.table);
    expect(fiches).toHaveLength(250);
    // Five lines of one file used to share one code.
    expect(new Set(fiches.map((f) => f.numero_poste)).size).toBe(250);
    const journal = await lireJournal<{ cible: string }>({ sens: 'asc' });
    expect(journal.map((e) => e.cible).sort()).toEqual(fiches.map((f) => `${module3.table}:${f.id}`).sort());
    expect(await verifierJournal()).toEqual({ intact: true, total: 250 });
  });

  it('saves training records in training mode, without journal', async () => {
    await importerCsv(module1, fichier('code_projet,nom_complet\nP-1,Maison'), { ...proprietaire, formation: true });
    expect(await stockees()).toEqual([expect.objectContaining({ code_projet: 'P-1', est_formation: true })]);
    expect(await lireJournal({ sens: 'asc' })).toEqual([]);
  });

  it.each([
    ['a reader', { peutEcrire: false, utilisateur: 'lea' }, fichier('code_projet\nP-1'), 'Rôle Lecteur : import CSV refusé.'],
    [
      'an unreadable file',
      proprietaire,
      { arrayBuffer: () => Promise.reject(new Error('NotReadableError')) } as unknown as Blob,
      MESSAGE_ILLISIBLE,
    ],
  ])('refuses %s and writes nothing', async (_cas, contexte, csv, message) => {
    expect(await importerCsv(module1, csv, contexte)).toEqual({ ok: false, message });
    expect(await stockees()).toEqual([]);
  });

  it('skips refused records, and keeps those saved before a failure', async () => {
    const csv = fichier('code_projet,nom_complet\nA,a\nB,b\nC,c\nD,d');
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
      message: `${MESSAGE_ILLISIBLE} 2 ligne(s) importée(s) avant l'erreur.`,
    });
    expect(recus).toEqual([
      [TABLE, 'A'],
      [TABLE, 'B'],
    ]);
  });
});

describe('import preview', () => {
  const module4 = moduleParId('module4');
  const apercu = async (def: typeof module1, csv: Blob) => {
    const preparation = await preparerImportCsv(def, csv, true);
    return preparation.ok ? preparation.apercu : preparation.message;
  };

  it.each([
    [
      'a file exported by the same module',
      module3,
      () => fichier(ecrireCsv(module3, module3.exemples.map((e) => appliquerCalculs(module3, e)))),
      {
        reconnues: module3.champs.map((c) => ({ entete: c.libelle, libelle: c.libelle })),
        ignorees: [],
        manquants: [],
        nombre: module3.exemples.length,
        refus: null,
      },
    ],
    [
      // Only "Code projet" matches: every budget line would be empty.
      'the contacts file into the budget module',
      module3,
      () => fichier(ecrireCsv(module4, module4.exemples)),
      {
        reconnues: [{ entete: 'Code projet', libelle: 'Code projet' }],
        ignorees: module4.champs.map((c) => c.libelle).filter((l) => l !== 'Code projet'),
        manquants: [
          'Poste ou achat',
          'Catégorie',
          'Prestataire',
          'Quantité',
          'Coût unitaire',
          'Montant payé',
          'Mode paiement',
          'Statut budget',
        ],
        refus:
          'Import refusé : ce fichier ne remplit aucun champ obligatoire du module (Poste ou achat, Catégorie, ' +
          "Prestataire, Quantité, Coût unitaire, Montant payé, Mode paiement, Statut budget). Rien n'a été importé.",
      },
    ],
    [
      'a required column present but empty, beside a filled optional one',
      module3,
      () => fichier('Poste ou achat;Réf. facture et reçu;Colonne X\n;F-12;1\n;F-13;2'),
      {
        reconnues: [
          { entete: 'Poste ou achat', libelle: 'Poste ou achat' },
          { entete: 'Réf. facture et reçu', libelle: 'Réf. facture et reçu' },
        ],
        ignorees: ['Colonne X'],
        refus: expect.stringMatching(/^Import refusé : .*\(Code projet, Poste ou achat, /),
      },
    ],
    [
      'keys as headers, one required field filled',
      module1,
      () => fichier('CODE_PROJET,nom_complet,inconnue\nP-1,Maison,x'),
      {
        reconnues: [
          { entete: 'CODE_PROJET', libelle: 'Code projet' },
          { entete: 'nom_complet', libelle: 'Intitulé du projet' },
        ],
        ignorees: ['inconnue'],
        manquants: ['Type de projet', 'Priorité', 'Lieu / Ville', 'Budget cible', 'Budget mobilisé', 'Avancement %', 'Statut projet'],
        nombre: 1,
        premieres: [expect.objectContaining({ code_projet: 'P-1', nom_complet: 'Maison', date_debut: '01/12/2026' })],
        refus: null,
      },
    ],
    [
      'every line out of bounds',
      module3,
      () => fichier('Poste ou achat;Quantité\nA;-1\nB;-2'),
      {
        nombre: 0,
        refus:
          '2 ligne(s) non importée(s) : montant ou nombre négatif ou supérieur à 999 999 999 999 999 (lignes 2, 3). ' +
          "Rien n'a été importé.",
      },
    ],
  ])('%s', async (_cas, def, csv, attendu) => {
    expect(await apercu(def, csv())).toMatchObject(attendu);
    expect(await stockees(def.table)).toEqual([]);
  });

  it('shows the first three lines as they would be stored, computed values included', async () => {
    const resultat = await apercu(module3, fichier('Poste ou achat;Quantité;Coût unitaire;Coût total\nA;2;10;999\nB;1;5;0\nC;1;1;0\nD;1;1;0'));
    expect(resultat).toMatchObject({ nombre: 4, refus: null });
    const premieres = typeof resultat === 'string' ? [] : resultat.premieres;
    expect(premieres.map((v) => [v.designation, v.montant_total])).toEqual([
      ['A', 20],
      ['B', 5],
      ['C', 1],
    ]);
  });

  it('a file of only unknown headers is refused before any preview', async () => {
    expect(await apercu(module3, fichier('Nom;Téléphone;Email\nAwa;+242 06;a@b.cg'))).toMatch(/^Aucune colonne de ce fichier/);
  });
});

describe('ecrireImportCsv', () => {
  it('gives the ids of exactly the records it created, locally and through the screen’s save', async () => {
    const preparation = await preparerImportCsv(module1, fichier('nom_complet\nA\nB\nC'), true);
    if (!preparation.ok) throw new Error(preparation.message);
    await importerCsv(module1, fichier('nom_complet\nDéjà là'), proprietaire);
    const { ids } = await ecrireImportCsv(module1, preparation.lecture, proprietaire);
    const creees = (await stockees()).filter((f) => f.nom_complet !== 'Déjà là');
    expect(ids.sort()).toEqual(creees.map((f) => f.id).sort());

    // A record the screen's save refused has no id to give.
    const distants = await ecrireImportCsv(module1, preparation.lecture, {
      ...proprietaire,
      enregistrer: async (_t, v) => (v.nom_complet === 'B' ? { ok: false } : { ok: true, id: `id-${v.nom_complet}` }),
    });
    expect(distants.ids).toEqual(['id-A', 'id-C']);
  });
});

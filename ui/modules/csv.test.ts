import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixerHorloge } from '../core/horloge';
import { decoderCsv, ecrireCsv, type LectureCsv, lireCsv, nombreEnClair, nomFichierCsv } from './csv';
import { appliquerCalculs, MODULES, moduleParId, type Valeurs } from '../model/definitions';

const module1 = moduleParId('module1');
const module3 = moduleParId('module3');
const module4 = moduleParId('module4');
const AUJOURDHUI = '01/12/2026';

beforeEach(() => fixerHorloge(() => new Date(2026, 11, 1, 10, 30, 5)));
afterEach(() => fixerHorloge(null));

const exemplesCalcules = (id: string) => {
  const def = moduleParId(id);
  return def.exemples.map((e) => appliquerCalculs(def, e));
};

/** The lines of a written file, without its BOM. */
const lignes = (texte: string) => texte.slice(1).split('\r\n');

/** The records read from a file that must be accepted. */
function fichesLues(lecture: LectureCsv): Valeurs[] {
  if (!lecture.ok) throw new Error(lecture.message);
  return lecture.lignes.map((l) => l.valeurs);
}

/** The cells of one line as a spreadsheet splits them (quotes removed, doubled quotes undone). */
function cellulesTableur(ligne: string): string[] {
  return (ligne.match(/("([^"]|"")*"|[^;]*)(;|$)/g) ?? [])
    .slice(0, -1)
    .map((c) => c.replace(/;$/, ''))
    .map((c) => (c.startsWith('"') ? c.slice(1, -1).replace(/""/g, '"') : c));
}

/** How a spreadsheet takes a cell: a plain number, a formula to run, or text. */
function lueParUnTableur(cellule: string): 'nombre' | 'formule' | 'texte' {
  if (/^-?\d+(\.\d+)?$/.test(cellule)) return 'nombre';
  return /^[=+\-@\t\r]/.test(cellule) ? 'formule' : 'texte';
}

describe('ecrireCsv', () => {
  it('writes the BOM, the labels, one CR LF separated line per record and no final line break', () => {
    const fiches = exemplesCalcules('module1').map((f, i) => ({ ...f, id: `id-${i}`, version_enregistrement: 3 }));
    const texte = ecrireCsv(module1, fiches);
    expect(new TextEncoder().encode(texte).slice(0, 3)).toEqual(new Uint8Array([0xef, 0xbb, 0xbf]));
    expect(texte.endsWith('\n')).toBe(false);
    const [entete, premiere, ...autres] = lignes(texte);
    expect(entete).toMatch(/^Code projet;Intitulé du projet;Type de projet;Priorité;Date lancement;/);
    expect(entete.split(';')).toHaveLength(module1.champs.length);
    expect(autres).toHaveLength(3);
    // A comma causes no quoting; numbers are plain; envelope fields are left out.
    expect(premiere).toBe(
      'PRJ-2026-001;Construction Villa Familiale Kintélé;Construction maison;Haute;15/09/2026;30/11/2027;' +
        'Kintélé, Brazzaville;28000000;12500000;15500000;42;En cours;' +
        'Terrain titré 500 m², fondations et élévation des murs validées. Prochaine étape : chaînage et toiture.',
    );
  });

  it.each([
    ['a;b', '"a;b"'],
    ['il a dit "oui"', '"il a dit ""oui"""'],
    ['ligne 1\nligne 2', '"ligne 1\nligne 2"'],
    ['ligne 1\r\nligne 2', '"ligne 1\r\nligne 2"'],
    ['Kintélé, Brazzaville', 'Kintélé, Brazzaville'],
    ['=HYPERLINK("http://x";"y")', '"\'=HYPERLINK(""http://x"";""y"")"'],
    ['\r\nx', '"\'\r\nx"'],
  ])('writes %j as %j and reads it back unchanged', (valeur, cellule) => {
    const texte = ecrireCsv(module1, [{ nom_complet: 'X', observations: valeur }]);
    expect(texte.endsWith(`;${cellule}`)).toBe(true);
    expect(fichesLues(lireCsv(module1, texte))[0].observations).toBe(valeur);
  });

  it('writes text a spreadsheet would run as text, and numbers as plain numbers', () => {
    const textes = ['=1+1', '+33 6 12 34 56 78', '@x', '-abc', '\tx', '+SUM(A1)|cmd'];
    const fiches = [
      ...textes.map((t) => ({ nom_complet: t, lieu_projet: 'Pointe-Noire', montant_attendu: 1 })),
      { nom_complet: 'Dettes', montant_attendu: '-2500', montant_verse: -2500, avancement_pct: 1e23 },
    ];
    const [, ...donnees] = lignes(ecrireCsv(module1, fiches)).map(cellulesTableur);
    const colonne = (cle: string) => module1.champs.findIndex((c) => c.cle === cle);
    const noms = donnees.map((d) => d[colonne('nom_complet')]);
    expect(noms).toEqual([...textes.map((t) => `'${t}`), 'Dettes']);
    expect(noms.map(lueParUnTableur)).toEqual(Array(noms.length).fill('texte'));
    expect(donnees[0][colonne('lieu_projet')]).toBe('Pointe-Noire');
    const derniere = donnees[textes.length];
    expect(['montant_attendu', 'montant_verse', 'avancement_pct'].map((c) => derniere[colonne(c)])).toEqual([
      '-2500',
      '-2500',
      '100000000000000000000000',
    ]);
    expect(lueParUnTableur(derniere[colonne('montant_verse')])).toBe('nombre');
  });

  it('reads its own examples back, telephone numbers and their "+" included', () => {
    const fiches = exemplesCalcules('module4');
    expect(lignes(ecrireCsv(module4, fiches))[1]).toContain(`;'${fiches[0].telephone};`);
    expect(fichesLues(lireCsv(module4, ecrireCsv(module4, fiches))).map((f) => f.telephone)).toEqual(
      fiches.map((f) => f.telephone),
    );
  });

  it('writes missing values empty and fractions with a point', () => {
    const texte = ecrireCsv(module1, [{ montant_attendu: 1250.75, montant_verse: null }]);
    expect(lignes(texte)[1]).toBe(';;;;;;;1250.75;;;;;');
  });
});

it.each([
  [1e23, '100000000000000000000000'],
  [-1.5e22, '-15000000000000000000000'],
  [1.2345e21, '1234500000000000000000'],
  [1e-7, '0.0000001'],
  [-2.5e-8, '-0.000000025'],
  [999_999_999_999_999, '999999999999999'],
  [1250.75, '1250.75'],
])('writes the number %d in plain digits: %s', (n, texte) => {
  expect(nombreEnClair(n)).toBe(texte);
  expect(Number(texte)).toBe(n);
});

it('names the file after the module, the day and the time, so that two exports of a day both stay', () => {
  expect(nomFichierCsv(module1)).toBe('module1-01-12-2026-10-30-05.csv');
  expect(nomFichierCsv(module1, new Date(2026, 0, 2, 9, 5, 7))).toBe('module1-02-01-2026-09-05-07.csv');
});

describe('decoderCsv', () => {
  const octets = (...parties: (number[] | string)[]) =>
    new Uint8Array(parties.flatMap((p) => (typeof p === 'string' ? [...new TextEncoder().encode(p)] : p)));
  const utf16 = (texte: string, petitBoutiste: boolean) => {
    const unites = [...texte].flatMap((c) => {
      const u = c.charCodeAt(0);
      return petitBoutiste ? [u & 0xff, u >> 8] : [u >> 8, u & 0xff];
    });
    return new Uint8Array(petitBoutiste ? [0xff, 0xfe, ...unites] : [0xfe, 0xff, ...unites]);
  };

  it.each([
    ['UTF-8 with BOM', octets([0xef, 0xbb, 0xbf], 'Quantité;Béton'), 'Quantité;Béton'],
    ['UTF-8 without BOM', octets('Quantité;Béton'), 'Quantité;Béton'],
    ['UTF-16 LE with BOM', utf16('Quantité;Béton\r\n', true), 'Quantité;Béton\r\n'],
    ['UTF-16 BE with BOM', utf16('Quantité;Béton', false), 'Quantité;Béton'],
    // What a French spreadsheet saves: é is 0xE9, € is 0x80, ’ is 0x92.
    ['Windows-1252', octets('Quantit', [0xe9], ';B', [0xe9], 'ton ', [0x80, 0x92]), 'Quantité;Béton €’'],
    ['an empty file', octets(), ''],
  ])('reads %s', (_cas, fichier, texte) => {
    expect(decoderCsv(fichier)).toBe(texte);
  });

  it.each([
    ['a PNG image', octets([0x89], 'PNG\r\n', [0x1a, 0x0a, 0, 0, 0, 0x0d], 'IHDR', [0, 0, 0, 1])],
    ['a ZIP (spreadsheet) file', octets('PK', [3, 4, 20, 0, 6, 0])],
    ['bytes Windows-1252 leaves undefined', octets('abc', [0x81, 0x8d])],
    ['UTF-16 with a BOM and a lone surrogate', new Uint8Array([0xff, 0xfe, 0x41, 0, 0x00, 0xd8])],
  ])('refuses %s', (_cas, fichier) => {
    expect(decoderCsv(fichier)).toBeNull();
  });
});

describe('lireCsv', () => {
  it.each(MODULES.map((m) => [m.id]))('reads back what it wrote for the examples of %s', (id) => {
    const def = moduleParId(id);
    const fiches = exemplesCalcules(id);
    expect(fichesLues(lireCsv(def, ecrireCsv(def, fiches)))).toEqual(fiches.map((f) => ({ ...f, est_exemple: false })));
  });

  it('reads keys separated by commas: dates from today, amounts computed, other fields left out', () => {
    const texte = 'code_projet,nom_complet,montant_attendu\nP-1,Maison,"12 500 000"\n';
    expect(fichesLues(lireCsv(module1, texte))).toEqual([
      {
        est_exemple: false,
        code_projet: 'P-1',
        nom_complet: 'Maison',
        montant_attendu: 12_500_000,
        date_debut: AUJOURDHUI,
        date_echeance: AUJOURDHUI,
        reste_a_payer: 12_500_000,
      },
    ]);
  });

  it.each([
    [
      'a spreadsheet with ";" and CR LF, BOM, labels in any order and case',
      '\uFEFFSTATUT PROJET;Lieu / Ville;Colonne inconnue\r\nEn pause;Pointe-Noire;x\r\n',
    ],
    ['LF only, no BOM, blank lines and padding', '\n  statut ; lieu_projet\n\n   \n En pause ;  Pointe-Noire  \n\n'],
    ['commas, quotes around labels', '"Statut projet","Lieu / Ville"\r\n"En pause","Pointe-Noire"'],
    ['a quote opened in the middle of a value', 'statut;lieu_projet\nEn "pause";Pointe-"Noire"'],
    ['lines holding only separators', 'statut;lieu_projet;;\n;;;\nEn pause;Pointe-Noire;;\n;;;;;;\r\n " " ; ;\n;;;;;;'],
  ])('reads %s', (_cas, texte) => {
    const [fiche, ...autres] = fichesLues(lireCsv(module1, texte));
    expect(autres).toEqual([]);
    expect(fiche).toMatchObject({ statut: 'En pause', lieu_projet: 'Pointe-Noire' });
  });

  it('matches a label written with a combining accent, as some systems save it', () => {
    expect(fichesLues(lireCsv(module1, 'Priorite\u0301;Statut projet\nNormale;En pause'))[0]).toMatchObject({
      priorite: 'Normale',
      statut: 'En pause',
    });
  });

  it('keeps separators, doubled quotes and line breaks of quoted values, in a comma file', () => {
    const texte = 'nom_complet,observations,lieu_projet\r\n"Villa, R+1","Il a dit ""oui"";\r\nfin",Kintélé\r\nB,,C';
    expect(fichesLues(lireCsv(module1, texte)).map((f) => [f.nom_complet, f.observations, f.lieu_projet])).toEqual([
      ['Villa, R+1', 'Il a dit "oui";\r\nfin', 'Kintélé'],
      ['B', '', 'C'],
    ]);
  });

  it.each([
    ['12 500 000', 12_500_000],
    ['1\u00a0234,5', 1234.5],
    ['1\u202f234', 1234],
    ['12,5,3', 0],
    ['', 0],
    ['abc', 0],
    ['999 999 999 999 999', 999_999_999_999_999],
  ])('reads the amount %j as %j', (cellule, attendu) => {
    const lecture = lireCsv(module1, `Intitulé du projet;Budget cible;Avancement %;Type de projet\nX;${cellule};${cellule};`);
    expect(fichesLues(lecture)[0]).toMatchObject({ montant_attendu: attendu, avancement_pct: attendu, categorie: '' });
  });

  it('leaves out, by file line, the lines with a negative or too large amount or count', () => {
    const texte = [
      'Poste ou achat;Quantité;Coût unitaire;Montant payé',
      'ok;2;1500;0',
      'quantité négative;-2;-1500;0',
      'trop grand;1;1 000 000 000 000 000;0',
      '"sur deux\nlignes";1;10;-1',
      'ok aussi;1;999999999999999;0',
    ].join('\n');
    const lecture = lireCsv(module3, texte);
    if (!lecture.ok) throw new Error(lecture.message);
    expect(lecture.lignes.map((l) => [l.ligne, l.valeurs.designation, l.valeurs.montant_total])).toEqual([
      [2, 'ok', 3000],
      [7, 'ok aussi', 999_999_999_999_999],
    ]);
    expect(lecture.horsLimites).toEqual([3, 4, 5]);
  });

  it.each([
    ['15/09/2026', '15/09/2026', false],
    ['2026-09-15', '15/09/2026', false],
    ['2026-09-15 00:00:00', '15/09/2026', false],
    ['5/9/2026', '05/09/2026', false],
    ['15/09/2026 00:00:00', '15/09/2026', false],
    ['29/02/2028', '29/02/2028', false],
    ['', AUJOURDHUI, false],
    ['31/02/2025', '31/02/2025', true],
    ['2025-02-31', '2025-02-31', true],
    ['bientôt', 'bientôt', true],
  ])('stores the date %j as %j (to check: %s)', (cellule, date, aVerifier) => {
    const lecture = lireCsv(module1, `nom_complet;date_debut\nMaison;${cellule}`);
    if (!lecture.ok) throw new Error(lecture.message);
    expect(lecture.lignes[0]).toMatchObject({ valeurs: { date_debut: date }, dateAVerifier: aVerifier });
  });

  it('recomputes the computed columns of a re-imported file', () => {
    const [fiche] = exemplesCalcules('module3');
    const modifiee = { ...fiche, quantite: 3, prix_unitaire: 1000, montant_verse: 500, montant_total: 1, reste_a_payer: 2 };
    const texte = ecrireCsv(module3, [modifiee]);
    expect(fichesLues(lireCsv(module3, texte))[0]).toMatchObject({ montant_total: 3000, reste_a_payer: 2500 });
  });

  it('gives each line of a file its own automatic code, and empty cells only automatic and computed values', () => {
    const texte = `N° poste budget;Date dépense;Poste ou achat;Reste à payer\n${';;x;\n'.repeat(5)} ; ;y;`;
    const fiches = fichesLues(lireCsv(module3, texte, new Date(2026, 11, 1, 23, 59, 59, 998)));
    expect(new Set(fiches.map((f) => f.numero_poste)).size).toBe(6);
    for (const fiche of fiches) {
      expect(fiche).toEqual({
        est_exemple: false,
        numero_poste: expect.stringMatching(/^BUD-2026-\d{4}$/),
        date_depense: AUJOURDHUI,
        designation: expect.any(String),
        montant_total: 0,
        reste_a_payer: 0,
      });
    }
  });

  it.each([
    ['an empty text', '', 'Le fichier CSV ne contient aucune donnée à importer.'],
    ['a BOM alone', '\uFEFF', 'Le fichier CSV ne contient aucune donnée à importer.'],
    ['a header alone', '\uFEFFCode projet;Intitulé du projet\r\n', 'Le fichier CSV ne contient aucune donnée à importer.'],
    ['a header and blank lines', 'Code projet;Intitulé du projet\n \r\n;;;\n\t\n', 'Le fichier CSV ne contient aucune donnée à importer.'],
    ['headers that match no field', 'x;y\n1;2', 'Aucune colonne de ce fichier ne correspond à un champ du module'],
  ])('reads no record from %s', (_cas, texte, message) => {
    const lecture = lireCsv(module1, texte);
    expect(lecture.ok).toBe(false);
    expect(lecture.ok || lecture.message).toContain(message);
  });
});

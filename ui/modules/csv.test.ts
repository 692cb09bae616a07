import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixerHorloge } from '../core/horloge';
import { ecrireCsv, lireCsv, nomFichierCsv } from './csv';
import { appliquerCalculs, MODULES, moduleParId } from '../model/definitions';

const module1 = moduleParId('module1');
const module3 = moduleParId('module3');
const AUJOURDHUI = '01/12/2026';

beforeEach(() => fixerHorloge(() => new Date(2026, 11, 1, 10, 30)));
afterEach(() => fixerHorloge(null));

const exemplesCalcules = (id: string) => {
  const def = moduleParId(id);
  return def.exemples.map((e) => appliquerCalculs(def, e));
};

/** The lines of a written file, without its BOM. */
const lignes = (texte: string) => texte.slice(1).split('\r\n');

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
  ])('writes %j as %j and reads it back unchanged', (valeur, cellule) => {
    const texte = ecrireCsv(module1, [{ nom_complet: 'X', observations: valeur }]);
    expect(texte.endsWith(`;${cellule}`)).toBe(true);
    expect(lireCsv(module1, texte)[0].observations).toBe(valeur);
  });

  it('writes missing values empty and fractions with a point', () => {
    const texte = ecrireCsv(module1, [{ montant_attendu: 1250.75, montant_verse: null }]);
    expect(lignes(texte)[1]).toBe(';;;;;;;1250.75;;;;;');
  });
});

describe('lireCsv', () => {
  it.each(MODULES.map((m) => [m.id]))('reads back what it wrote for the examples of %s', (id) => {
    const def = moduleParId(id);
    const fiches = exemplesCalcules(id);
    expect(lireCsv(def, ecrireCsv(def, fiches))).toEqual(fiches.map((f) => ({ ...f, est_exemple: false })));
  });

  it('reads keys separated by commas: dates from today, amounts computed, other fields left out', () => {
    const texte = 'code_projet,nom_complet,montant_attendu\nP-1,Maison,"12 500 000"\n';
    expect(lireCsv(module1, texte)).toEqual([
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
  ])('reads %s', (_cas, texte) => {
    const [fiche, ...autres] = lireCsv(module1, texte);
    expect(autres).toEqual([]);
    expect(fiche).toMatchObject({ statut: 'En pause', lieu_projet: 'Pointe-Noire' });
  });

  it('keeps separators, doubled quotes and line breaks of quoted values, in a comma file', () => {
    const texte = 'nom_complet,observations,lieu_projet\r\n"Villa, R+1","Il a dit ""oui"";\r\nfin",Kintélé\r\nB,,C';
    expect(lireCsv(module1, texte).map((f) => [f.nom_complet, f.observations, f.lieu_projet])).toEqual([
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
    ['-300', -300],
  ])('reads the amount %j as %j', (cellule, attendu) => {
    const [fiche] = lireCsv(module1, `Budget cible;Avancement %;Type de projet\n${cellule};${cellule};`);
    expect(fiche).toMatchObject({ montant_attendu: attendu, avancement_pct: attendu, categorie: '' });
  });

  it('recomputes the computed columns of a re-imported file', () => {
    const [fiche] = exemplesCalcules('module3');
    const modifiee = { ...fiche, quantite: 3, prix_unitaire: 1000, montant_verse: 500, montant_total: 1, reste_a_payer: 2 };
    const texte = ecrireCsv(module3, [modifiee]);
    expect(lireCsv(module3, texte)[0]).toMatchObject({ montant_total: 3000, reste_a_payer: 2500 });
  });

  it.each([
    ['columns that all fail to match', 'x;y\n1;2'],
    ['empty cells', 'Code projet;Date lancement;Échéance cible;Reste à financer\n ; ;;'],
  ])('gives a line with %s only its automatic and computed values', (_cas, texte) => {
    const [fiche] = lireCsv(module1, texte);
    expect(fiche).toEqual({
      est_exemple: false,
      code_projet: expect.stringMatching(/^PRO-2026-\d{4}$/),
      date_debut: AUJOURDHUI,
      date_echeance: AUJOURDHUI,
      reste_a_payer: 0,
    });
  });

  it.each([
    ['an empty text', ''],
    ['a BOM alone', '\uFEFF'],
    ['a header alone', '\uFEFFCode projet;Intitulé du projet\r\n'],
    ['a header and blank lines', 'Code projet\n \r\n\t\n'],
  ])('reads no record from %s', (_cas, texte) => {
    expect(lireCsv(module1, texte)).toEqual([]);
  });
});

it('names the file after the module and today', () => {
  expect(nomFichierCsv(module1)).toBe('module1-01-12-2026.csv');
});

import { afterEach, describe, expect, it } from 'vitest';
import { fixerHorloge } from './horloge';
import {
  aujourdhui,
  isoVersDate,
  joursDansMois,
  masquerDate,
  segmentDate,
  validerDate,
  validerDatePartielle,
} from './dates';

afterEach(() => fixerHorloge(null));

const FORMAT = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
const MOIS = 'Le mois doit être compris entre 01 et 12.';
const ANNEE = "L'année doit être comprise entre 1900 et 2100.";
const JOUR = 'Le jour doit être compris entre 01 et 31.';
const OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';

describe('aujourdhui', () => {
  it.each([
    [new Date(2026, 0, 5, 0, 0, 0), '05/01/2026'],
    [new Date(2026, 11, 31, 23, 59, 59, 999), '31/12/2026'],
    [new Date(2027, 8, 9, 12, 0), '09/09/2027'],
  ])('gives the local calendar date of %s as JJ/MM/AAAA', (instant, attendu) => {
    fixerHorloge(() => instant);
    expect(aujourdhui()).toBe(attendu);
  });
});

describe('validerDate', () => {
  it.each([
    ['20/11/2026', '2026-11-20'],
    ['  29/02/2028 ', '2028-02-29'],
    ['29/02/2000', '2000-02-29'],
    ['01/01/1900', '1900-01-01'],
    ['31/12/2100', '2100-12-31'],
  ])('accepts %j with its ISO form', (texte, iso) => {
    expect(validerDate(texte)).toEqual({ valide: true, iso });
  });

  it.each([
    ['', FORMAT],
    ['1/2/2026', FORMAT],
    ['20-11-2026', FORMAT],
    ['20/11/26', FORMAT],
    ['20/11/2026x', FORMAT],
    ['٢٠/١١/٢٠٢٦', FORMAT],
    ['20/00/2026', MOIS],
    ['20/13/2026', MOIS],
    ['32/13/1899', MOIS],
    ['01/01/1899', ANNEE],
    ['01/01/2101', ANNEE],
    ['00/01/2026', 'La date 00/01/2026 n\'existe pas dans le calendrier.'],
    ['32/01/2026', 'La date 32/01/2026 n\'existe pas dans le calendrier.'],
    ['31/04/2026', 'La date 31/04/2026 n\'existe pas dans le calendrier.'],
    [' 31/02/2026 ', 'La date 31/02/2026 n\'existe pas dans le calendrier.'],
    ['29/02/2027', 'La date 29/02/2027 n\'existe pas dans le calendrier.'],
    ['29/02/1900', 'La date 29/02/1900 n\'existe pas dans le calendrier.'],
    ['29/02/2100', 'La date 29/02/2100 n\'existe pas dans le calendrier.'],
  ])('refuses %j with the first failing rule', (texte, erreur) => {
    expect(validerDate(texte)).toEqual({ valide: false, erreur });
  });

  it('knows the length of every month over a 400-year cycle', () => {
    for (let annee = 2000; annee < 2400; annee++) {
      for (let mois = 1; mois <= 12; mois++) {
        expect(joursDansMois(annee, mois)).toBe(new Date(Date.UTC(annee, mois, 0)).getUTCDate());
      }
    }
  });
});

describe('validerDatePartielle', () => {
  it.each([
    ['', true, { valide: false, erreur: OBLIGATOIRE }],
    ['   ', true, { valide: false, erreur: OBLIGATOIRE }],
    ['', false, { valide: true }],
    ['3', true, { valide: true }],
    ['32', false, { valide: false, erreur: JOUR }],
    ['00', false, { valide: false, erreur: JOUR }],
    ['01/13', false, { valide: false, erreur: MOIS }],
    ['12/20/26', false, { valide: false, erreur: MOIS }],
    ['12/11/26', false, { valide: true }],
    ['12/11/202', true, { valide: true }],
    ['31/02/2026', true, { valide: false, erreur: "La date 31/02/2026 n'existe pas dans le calendrier." }],
    ['01/01/1899', true, { valide: false, erreur: ANNEE }],
    ['29/02/2028', true, { valide: true, iso: '2028-02-29' }],
  ])('%j (required %s)', (texte, obligatoire, attendu) => {
    expect(validerDatePartielle(texte, obligatoire)).toEqual(attendu);
  });
});

describe('masquerDate', () => {
  it.each([
    ['', ''],
    ['1', '1'],
    ['12', '12'],
    ['123', '12/3'],
    ['1211', '12/11'],
    ['1211202', '12/11/202'],
    ['12112026', '12/11/2026'],
    ['121120261', '12/11/2026'],
    ['1/2/2026', '12/20/26'],
    ['121126', '12/11/26'],
    ['12/', '12'],
    ['12/11/', '12/11'],
    ['ab1c2', '12'],
    ['2026-11-20', '20/11/2026'],
    [' 2026-11-20T08:00 ', '20/11/2026'],
    ['2026-1-20', '20/26/120'],
  ])('%j gives %j', (texte, attendu) => {
    expect(masquerDate(texte)).toBe(attendu);
  });

  it('is stable on its own output', () => {
    for (const texte of ['1', '12/3', '12/11/202', '12/11/2026']) expect(masquerDate(texte)).toBe(texte);
  });
});

describe('isoVersDate', () => {
  it.each([
    ['2026-11-20', '20/11/2026'],
    [' 2026-11-20T08:00:00Z', '20/11/2026'],
    ['20/11/2026', '20/11/2026'],
    ['2026-11-2', '2026-11-2'],
    ['', ''],
  ])('%j gives %j', (texte, attendu) => {
    expect(isoVersDate(texte)).toBe(attendu);
  });
});

describe('segmentDate', () => {
  it.each([
    [0, 0, 2],
    [2, 0, 2],
    [3, 3, 5],
    [5, 3, 5],
    [6, 6, 10],
    [10, 6, 10],
  ])('caret %i selects %i to %i', (position, debut, fin) => {
    expect(segmentDate(position)).toEqual({ debut, fin });
  });
});

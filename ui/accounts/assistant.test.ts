import { beforeEach, describe, expect, test } from 'vitest';
import {
  brouillonInitial,
  ecrireBrouillon,
  effacerBrouillon,
  lireBrouillon,
  MESSAGE_IDENTIFIANT_OBLIGATOIRE,
  MESSAGE_PIN_DIFFERENTS,
  MESSAGE_PIN_SIX_CHIFFRES,
  structureDuBrouillon,
  verifierAssistant,
} from './assistant';

const CLE = 'mirelo-assistant-draft-v1';

beforeEach(() => localStorage.clear());

describe('set-up draft', () => {
  test('round-trips the seven fields and nothing else, so a PIN held beside them never reaches storage', () => {
    const brouillon = { ...brouillonInitial(), etape: 2 as const, nomOrganisme: 'Atelier Béa', paysCode: 'GA' };
    ecrireBrouillon(localStorage, { ...brouillon, pin: '482913' } as typeof brouillon);
    expect(localStorage.getItem(CLE)).not.toContain('482913');
    expect(Object.keys(JSON.parse(localStorage.getItem(CLE) ?? '{}')).sort()).toEqual(
      ['etape', 'identifiant', 'nomOrganisme', 'paysCode', 'signataireFonction', 'signataireNom', 'villeSignature'],
    );
    expect(lireBrouillon(localStorage)).toEqual(brouillon);
    effacerBrouillon(localStorage);
    expect(localStorage.getItem(CLE)).toBeNull();
  });

  test('restores each field only when its stored value has the right type', () => {
    localStorage.setItem(
      CLE,
      JSON.stringify({
        etape: 3,
        identifiant: 42,
        nomOrganisme: 'Atelier Béa',
        paysCode: 'XX',
        villeSignature: null,
        signataireNom: 'Awa Béa',
        signataireFonction: ['Le Directeur'],
      }),
    );
    expect(lireBrouillon(localStorage)).toEqual({
      ...brouillonInitial(),
      nomOrganisme: 'Atelier Béa',
      signataireNom: 'Awa Béa',
    });
  });

  test.each([['pas du JSON'], ['[1,2]'], ['"texte"'], ['null']])('a stored %s gives the initial fields', (texte) => {
    localStorage.setItem(CLE, texte);
    expect(lireBrouillon(localStorage)).toEqual(brouillonInitial());
  });

  test('the initial fields are the set-up defaults', () => {
    expect(brouillonInitial()).toEqual({
      etape: 1,
      identifiant: 'proprietaire',
      nomOrganisme: '',
      paysCode: 'CG',
      villeSignature: 'Brazzaville',
      signataireNom: '',
      signataireFonction: 'Le Directeur',
    });
  });
});

test.each([
  ['  ', '123456', '123456', MESSAGE_IDENTIFIANT_OBLIGATOIRE],
  ['', '12', '', MESSAGE_IDENTIFIANT_OBLIGATOIRE],
  ['proprietaire', '12345', '12345', MESSAGE_PIN_SIX_CHIFFRES],
  ['proprietaire', '1234567', '1234567', MESSAGE_PIN_SIX_CHIFFRES],
  ['proprietaire', '12345a', '12345a', MESSAGE_PIN_SIX_CHIFFRES],
  ['proprietaire', '１２３４５６', '１２３４５６', MESSAGE_PIN_SIX_CHIFFRES], // full-width digits are not digits here
  ['proprietaire', '123456', '', MESSAGE_PIN_DIFFERENTS],
  ['proprietaire', '123456', '123465', MESSAGE_PIN_DIFFERENTS],
  ['proprietaire', '123456', '12345', MESSAGE_PIN_DIFFERENTS],
  ['proprietaire', '000000', '000000', null],
])('verifierAssistant(%j, %j, %j) → %s', (identifiant, pin, confirmation, attendu) => {
  expect(verifierAssistant(identifiant, pin, confirmation)).toBe(attendu);
});

describe('identity built by the set-up', () => {
  test('takes the trimmed fields and the country; emptied fields fall back to the set-up defaults', () => {
    const structure = structureDuBrouillon({
      ...brouillonInitial(),
      nomOrganisme: '  ',
      paysCode: 'CD',
      villeSignature: ' ',
      signataireNom: '  Awa Béa ',
      signataireFonction: '',
    });
    expect(structure).toEqual({
      nomOrganisme: 'Mon Entreprise',
      niveaux: [],
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
      villeSignature: 'Brazzaville',
      signataireTitre: '',
      signataireNom: 'Awa Béa',
      signataireFonction: 'Le Responsable',
      afficherLogo: false,
      apposerSignature: false,
      apposerCachet: false,
    });
  });

  test('keeps what was typed', () => {
    const structure = structureDuBrouillon({
      ...brouillonInitial(),
      nomOrganisme: ' Atelier Béa ',
      paysCode: 'SN',
      villeSignature: 'Dakar',
    });
    expect(structure).toMatchObject({
      nomOrganisme: 'Atelier Béa',
      devise: 'FCFA',
      mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)',
      villeSignature: 'Dakar',
      signataireFonction: 'Le Directeur',
    });
  });
});

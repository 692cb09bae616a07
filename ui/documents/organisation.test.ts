import { describe, expect, it } from 'vitest';
import { libellePays, lireStructure, PAYS, paysParCode, structureAvecPays, structureParDefaut } from './organisation';

describe('countries', () => {
  it('lists the thirteen countries in order and finds them by code', () => {
    expect(PAYS.map((p) => p.code)).toEqual(['CM', 'CF', 'CG', 'GA', 'TD', 'BJ', 'BF', 'CI', 'ML', 'NE', 'SN', 'TG', 'CD']);
    expect(libellePays(paysParCode('GA'))).toBe('Gabon (+241 — FCFA)');
  });

  it.each(['XX', '', 'cg', undefined, null])('unknown code %j gives the Republic of the Congo', (code) => {
    expect(paysParCode(code).nom).toBe('République du Congo');
  });

  it('choosing a country rewrites the currency and the header mentions', () => {
    const structure = structureAvecPays({ ...structureParDefaut(), mentionsDroite: 'texte saisi' }, 'CD');
    expect(structure).toMatchObject({
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
    });
    expect(structureAvecPays(structure, 'SN').mentionsDroite).toBe('Sénégal\nDevise : FCFA (XOF)');
  });
});

describe('lireStructure', () => {
  it('gives the defaults when nothing usable is stored', () => {
    const defaut = structureParDefaut();
    expect(defaut).toMatchObject({
      nomOrganisme: 'Mon Entreprise',
      paysCode: 'CG',
      devise: 'FCFA',
      mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
      villeSignature: 'Brazzaville',
      signataireFonction: 'Le Responsable',
      apposerCachet: false,
    });
    for (const stockee of [undefined, null, 'structure', [], 42]) expect(lireStructure(stockee)).toEqual(defaut);
  });

  it('lays stored fields over the defaults and keeps what it does not know', () => {
    const lue = lireStructure({
      nomOrganisme: 'Bâtir Ensemble',
      paysCode: 'ZZ',
      devise: 'EUR',
      apposerSignature: true,
      signatureDataUrl: 'data:image/png;base64,AAAA',
      niveaux: ['Direction', 7, 'Chantier'],
      champFutur: { a: 1 },
    });
    expect(lue).toMatchObject({
      nomOrganisme: 'Bâtir Ensemble',
      // An unknown country keeps its stored currency.
      paysCode: 'ZZ',
      devise: 'EUR',
      apposerSignature: true,
      signatureDataUrl: 'data:image/png;base64,AAAA',
      niveaux: ['Direction', 'Chantier'],
      champFutur: { a: 1 },
      apposerCachet: false,
      villeSignature: 'Brazzaville',
    });
    expect(lue).not.toHaveProperty('cachetDataUrl');
  });

  it('keeps the default where a stored field has the wrong type', () => {
    const lue = lireStructure({ nomOrganisme: null, afficherLogo: 'oui', niveaux: 'Direction', logoDataUrl: null, villeSignature: '' });
    expect(lue).toMatchObject({ nomOrganisme: 'Mon Entreprise', afficherLogo: false, niveaux: [], villeSignature: '' });
    expect(lue).not.toHaveProperty('logoDataUrl');
  });

  it('does not let a stored "__proto__" key change the object', () => {
    const lue = lireStructure(JSON.parse('{"__proto__": {"afficherLogo": true}, "nomOrganisme": "A"}'));
    expect(Object.getPrototypeOf(lue)).toBe(Object.prototype);
    expect(lue.afficherLogo).toBe(false);
  });
});

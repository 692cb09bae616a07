import { describe, expect, it } from 'vitest';
import { identiteApplication, nomBaseDeDonnees, nomDossierApp } from './identite';

describe('identiteApplication', () => {
  it('derives the database name from the package identifier', () => {
    expect(identiteApplication.identifiantPaquet).toBe('com.mirelo.cap_solveo');
    expect(nomBaseDeDonnees).toBe('mirelo_com_mirelo_cap_solveo');
  });

  it('cannot be changed at run time', () => {
    expect(() => {
      (identiteApplication as { nom: string }).nom = 'Autre';
    }).toThrow(TypeError);
  });
});

describe('nomDossierApp', () => {
  it.each([
    ['MIRELO Cap Solveo', 'MIRELO Cap Solveo'],
    ['Été à Brazzaville', 'Ete a Brazzaville'],
    ['Œuvre ça', 'uvre ca'],
    ['  ../Projet: 2026 (v1)/  ', 'Projet 2026 v1'],
    ['a_b-c\td', 'a_b-cd'],
    ['¤ / * ?', 'MIRELO'],
    ['   ', 'MIRELO'],
    ['', 'MIRELO'],
  ])('%j → %j', (nom, attendu) => {
    expect(nomDossierApp(nom)).toBe(attendu);
  });

  it('uses the application name by default', () => {
    expect(nomDossierApp()).toBe('MIRELO Cap Solveo');
  });
});

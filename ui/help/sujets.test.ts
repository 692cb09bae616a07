import { describe, expect, test } from 'vitest';
import { MODULES, type DefinitionChamp, type DefinitionModule } from '../model/definitions';
import { sujetModule } from './sujets';

const champ = (libelle: string, obligatoire = false): DefinitionChamp => ({
  cle: libelle,
  libelle,
  type: 'texte',
  obligatoire,
});

describe('help topic of a module', () => {
  test.each(MODULES.map((m) => [m.id, m] as const))('%s lists exactly its mandatory fields, in form order', (_, m) => {
    const sujet = sujetModule(m);
    expect(sujet.champs).toEqual(m.champs.filter((c) => c.obligatoire).map((c) => c.libelle));
    expect(sujet.champs.length).toBeGreaterThan(0);
    expect(sujet.document).toBe(m.documents[0].nom);
  });

  test('a module without mandatory fields lists its first four, and without documents "Document A4"', () => {
    const def = {
      ...MODULES[0],
      champs: ['A', 'B', 'C', 'D', 'E'].map((l) => champ(l)),
      documents: [],
    } as DefinitionModule;
    expect(sujetModule(def)).toMatchObject({ champs: ['A', 'B', 'C', 'D'], document: 'Document A4' });
  });
});

import { describe, expect, it } from 'vitest';
import { droitsDuRole, libelleRole } from './roles';

describe('droitsDuRole and libelleRole', () => {
  // Columns: write, delete, team, settings, audit.
  it.each([
    ['proprietaire', 'Propriétaire', [true, true, true, true, true]],
    ['gestionnaire', 'Gestionnaire', [true, true, false, false, true]],
    ['operateur', 'Opérateur', [true, false, false, false, false]],
    ['lecteur', 'Lecteur', [false, false, false, false, false]],
    ['Proprietaire', 'Lecteur', [false, false, false, false, false]],
    ['toString', 'Lecteur', [false, false, false, false, false]],
    ['', 'Lecteur', [false, false, false, false, false]],
    [undefined, 'Lecteur', [false, false, false, false, false]],
  ])('%s', (role, libelle, droits) => {
    const d = droitsDuRole(role);
    expect([d.peutEcrire, d.peutSupprimer, d.peutGererEquipe, d.peutGererParametres, d.peutVoirAudit]).toEqual(droits);
    expect(libelleRole(role)).toBe(libelle);
  });
});

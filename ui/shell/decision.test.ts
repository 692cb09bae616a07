import { describe, expect, it } from 'vitest';
import { decisionApresDemarrage } from './decision';

describe('decisionApresDemarrage', () => {
  // Columns: collaborator mode, collaborator signed in, accounts (null: unreadable), locked.
  it.each([
    [true, false, 0, true, 'rejoindre'],
    [true, true, 0, true, 'principal'],
    [false, false, 0, true, 'assistant'],
    [false, true, 0, false, 'assistant'],
    [false, false, 2, true, 'verrouillage'],
    [false, false, 1, false, 'principal'],
    [false, false, null, false, 'verrouillage'],
  ] as const)('collaborator %s, signed in %s, %s accounts, locked %s → %s', (mode, connecte, comptes, verrouille, attendu) => {
    expect(
      decisionApresDemarrage({ modeCollaborateur: mode, collaborateurConnecte: connecte, nombreComptes: comptes, verrouille }),
    ).toBe(attendu);
  });
});

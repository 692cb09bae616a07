// What the page shows once booting is over, and again after every set-up, lock and unlock.

/** The four outcomes: join page, first set-up, PIN lock, main layout. */
export type DecisionAffichage = 'rejoindre' | 'assistant' | 'verrouillage' | 'principal';

/**
 * First rule that applies: a collaborator page without a signed-in collaborator joins; a device
 * without accounts runs the first set-up; a locked device shows the PIN screen; else the main layout.
 * `nombreComptes` is null when the accounts could not be read: such a device is not taken for a new
 * one, since the set-up would then add a second owner.
 */
export function decisionApresDemarrage(e: {
  modeCollaborateur: boolean;
  collaborateurConnecte: boolean;
  nombreComptes: number | null;
  verrouille: boolean;
}): DecisionAffichage {
  if (e.modeCollaborateur) return e.collaborateurConnecte ? 'principal' : 'rejoindre';
  if (e.nombreComptes === 0) return 'assistant';
  if (e.verrouille || e.nombreComptes === null) return 'verrouillage';
  return 'principal';
}

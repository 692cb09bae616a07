// What the page shows once booting is over.

/** The four outcomes of booting: join page, first set-up, PIN lock, main layout. */
export type DecisionAffichage = 'rejoindre' | 'assistant' | 'verrouillage' | 'principal';

/**
 * First rule that applies: a collaborator page without a signed-in collaborator joins; a device
 * without accounts runs the first set-up; a locked device shows the PIN screen; else the main layout.
 * Until owner accounts exist, the shell passes nombreComptes = 1 and verrouille = false, so an owner's
 * device opens the main layout as "proprietaire".
 */
export function decisionApresDemarrage(e: {
  modeCollaborateur: boolean;
  collaborateurConnecte: boolean;
  nombreComptes: number;
  verrouille: boolean;
}): DecisionAffichage {
  if (e.modeCollaborateur) return e.collaborateurConnecte ? 'principal' : 'rejoindre';
  if (e.nombreComptes === 0) return 'assistant';
  if (e.verrouille) return 'verrouillage';
  return 'principal';
}

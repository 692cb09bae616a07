// Public entry of the accounts feature: owner set-up, PIN lock, sessions and the inactivity watch.
export { AssistantInitialisation } from './AssistantInitialisation';
export {
  type Compte,
  creerProprietaire,
  ecrireSession,
  effacerSession,
  type EtatSession,
  lireComptes,
  lireSession,
  RAISON_DEMARRAGE,
  RAISON_MANUELLE,
  sessionAuDemarrage,
} from './comptes';
export { EcranVerrouillage } from './EcranVerrouillage';
export { demarrerVeille } from './veille';
export { genererSel, hacherSecret } from './secrets';

// Public entry of the collaborator side of the LAN: detection, the join screen, the banner and the session.
export { detecterModeCollaborateur, type ResultatDetection } from './collaborateur';
export { BanniereCollaborateur } from './BanniereCollaborateur';
export { type ConflitWifi, type ReponseWifi } from './client';
// The join screen loads when a collaborator's browser shows it, in a chunk of its own.
export const chargerEcranRejoindreEquipe = () =>
  import('./EcranRejoindreEquipe').then((m) => m.EcranRejoindreEquipe);
export { demarrerMinuteurs } from './minuteurs';
export { creerSessionCollaborateur, type EtatCollaborateur, type SessionCollaborateur } from './session';

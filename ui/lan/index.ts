// Public entry of the collaborator side of the LAN: detection of a page served to a collaborator.
export { detecterModeCollaborateur, type ResultatDetection } from './collaborateur';

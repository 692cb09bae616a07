// Public entry of the team feature: the owner's team screen and the LAN relay.
// The team screen (and the QR code engine) loads on its first visit, in a chunk of its own.
export const chargerEcranEquipe = () => import('./EcranEquipe').then((m) => m.EcranEquipe);
export { type BilanCycle, construireSnapshot, creerRelais, type Relais } from './relais';

// Public entry of the team feature: the owner's team screen and the LAN relay.
export { EcranEquipe } from './EcranEquipe';
export { type BilanCycle, construireSnapshot, creerRelais, type Relais } from './relais';

// Public entry of the documents feature: the organisation identity and the settings screen.
export {
  libellePays,
  lireStructure,
  mentionsPays,
  PAYS,
  paysParCode,
  type StructureOrganisation,
  structureAvecPays,
  structureParDefaut,
} from './organisation';
export { EcranParametres } from './parametres/EcranParametres';

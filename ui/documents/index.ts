// Public entry of the documents feature: the organisation identity, the settings screen, and the A4
// documents (model, PDF, preview, printing, blank forms, orientations and table alignment).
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
// The settings screen loads on its first visit, in a chunk of its own.
export const chargerEcranParametres = () => import('./parametres/EcranParametres').then((m) => m.EcranParametres);
export {
  type AlignementCellule,
  alignementParDefaut,
  type AlignementH,
  type Densite,
  type DocumentA4,
  libelleOrientation,
  type Orientation,
  profilA4,
} from './a4';
export {
  appliquerAjustement,
  type CibleAlignement,
  compterAjustements,
  DENSITES,
  LIGNE_ENTETE,
  lireReglagesAlignement,
  enregistrerReglagesAlignement,
  paddingCss,
  type Portee,
  type ReglagesAlignementTableau,
  reinitialiserAlignement,
  resoudreAlignement,
} from './alignement';
export { construireDocumentModule } from './documentModule';
export {
  exporterPdf,
  exporterTitrePdf,
  genererFicheVierge,
  genererPdfBase64,
  messageExportPdf,
  messageFicheVierge,
  nomFichierModule,
  prechaufferMoteurPdf,
  type ResultatExportPdf,
} from './pdf';
export type { PageTitre } from './definitionTitre';
export { imprimerDocument, messageImpression } from './impression';
export { memoriserOrientation, orientationMemorisee, lireOrientations } from './orientations';
export { SelecteurOrientation } from './SelecteurOrientation';
export { VisualiseurA4 } from './VisualiseurA4';
import './documents.css';

// Public entry of the documents feature: the organisation identity and its visuals, and the A4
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
export {
  type ChampDrapeau,
  type ChampImage,
  enregistrerIdentite,
  identiteAvecModifications,
  identiteModifiee,
  MESSAGE_ECHEC_ENREGISTREMENT,
  MESSAGE_IDENTITE_ENREGISTREE,
  MESSAGE_RETOUR_MANUSCRIT,
  MESSAGE_VISUEL_IMPORTE,
  MESSAGE_VISUEL_RETIRE,
  type ModificationsIdentite,
  structureAvecVisuel,
  structureManuscrite,
  structureSansVisuel,
  verifierIdentite,
} from './identite';
export { lireMontantsEnregistres, texteChangementDevise } from './devise';
export { preparerVisuel } from './visuels';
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
  type PdfGenere,
  prechaufferMoteurPdf,
  type ResultatExportPdf,
} from './pdf';
export type { PageTitre } from './definitionTitre';
export { imprimerDocument, messageImpression } from './impression';
export {
  lireOrientations,
  memoriserOrientation,
  orientationMemorisee,
  reinitialiserOrientations,
  type TypeOrientation,
} from './orientations';
export { SelecteurOrientation } from './SelecteurOrientation';
export { VisualiseurA4 } from './VisualiseurA4';
import './documents.css';

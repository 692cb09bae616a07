// Public entry of the training feature: the graded evaluation of each module and the learner's results.
export {
  idResultat,
  MESSAGE_EVALUATION_INCOMPLETE,
  modulesReussis,
  noterEvaluation,
  questionsEvaluation,
  type QuestionEvaluation,
  referenceCertificat,
  referenceDiplome,
  type ResultatFormation,
  SEUIL_REUSSITE,
  tousReussis,
} from './evaluation';
export { compterFichesFormation, lireResultats, passerEvaluation } from './resultats';
export { EcranFormation } from './EcranFormation';
import './formation.css';

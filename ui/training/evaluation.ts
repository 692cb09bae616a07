// The graded evaluation of one module: its five questions, the grading and the stored result.
// Pure: the caller passes the previous result, today's date and the current time.
import type { DefinitionModule } from '../model/definitions';

export const NOMBRE_QUESTIONS = 5;
export const POINTS_PAR_QUESTION = 4;
/** Score out of 20 from which a module is passed. */
export const SEUIL_REUSSITE = 14;

export const MESSAGE_EVALUATION_INCOMPLETE =
  'Répondez à l\'ensemble des 5 questions avant de valider votre évaluation.';

export interface QuestionEvaluation {
  readonly id: string;
  readonly enonce: string;
  readonly options: readonly [string, string, string];
  /** Position of the right option, from 0. */
  readonly bonneIndex: number;
}

export type EtatFormation = 'reussi' | 'en_cours';

/** One learner's result for one module, as stored in the `formation` store. */
export interface ResultatFormation {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: EtatFormation;
  /** Best score so far, 0 to 20. */
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
}

/** The module's name in the questions: its full name. */
function nomModule(def: DefinitionModule): string {
  return def.nom;
}

/** Label of the first mandatory field, else of the first field, else "Référence". */
export function premierChampObligatoire(def: DefinitionModule): string {
  return (def.champs.find((c) => c.obligatoire) ?? def.champs[0])?.libelle ?? 'Référence';
}

/** The five questions of a module's evaluation, options in their shown order. */
export function questionsEvaluation(def: DefinitionModule): QuestionEvaluation[] {
  const nom = nomModule(def);
  const document = def.documents[0]?.nom ?? `Document ${nom} A4`;
  return [
    {
      id: 'q1',
      enonce: `Quel objet métier principal gère le module « ${nom} » ?`,
      options: [def.objetCentral, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      bonneIndex: 0,
    },
    {
      id: 'q2',
      enonce: `Lequel de ces champs appartient au formulaire du module « ${nom} » ?`,
      options: ['Clé API distante', premierChampObligatoire(def), 'Mot de passe serveur'],
      bonneIndex: 1,
    },
    {
      id: 'q3',
      enonce: 'Quel document officiel ce module permet-il d\'éditer ?',
      options: ['Aucun document', document, 'Une page web externe'],
      bonneIndex: 1,
    },
    {
      id: 'q4',
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      bonneIndex: 0,
    },
    {
      id: 'q5',
      enonce: "Comment utiliser l'application sur le terrain en cas de coupure ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      bonneIndex: 1,
    },
  ];
}

/** Key of a learner's result for a module. The learner is known by full name, so accounts sharing it share results. */
export function idResultat(apprenant: string, moduleId: string): string {
  return `${apprenant}::${moduleId}`;
}

/** Last four digits of a time in milliseconds, zero-padded. */
function quatreDerniersChiffres(instant: Date): string {
  return String(instant.getTime() % 10000).padStart(4, '0');
}

/** Certificate reference, e.g. "CERT-PRJ-MODULE1-6664". */
export function referenceCertificat(prefixeProduit: string, moduleId: string, instant: Date): string {
  return `CERT-${prefixeProduit}-${moduleId.toUpperCase()}-${quatreDerniersChiffres(instant)}`;
}

/** Diploma reference, made anew at each opening. */
export function referenceDiplome(prefixeProduit: string, instant: Date): string {
  return `DIPL-${prefixeProduit}-${quatreDerniersChiffres(instant)}`;
}

export interface ContexteNotation {
  readonly apprenant: string;
  readonly module: DefinitionModule;
  readonly prefixeProduit: string;
  /** Today's date, "JJ/MM/AAAA". */
  readonly jour: string;
  readonly instant: Date;
}

export type IssueNotation =
  | { readonly ok: false; readonly message: string }
  | {
      readonly ok: true;
      /** The record to write, replacing the previous one. */
      readonly resultat: ResultatFormation;
      /** This attempt's score and right answers; the message speaks of the attempt, not the best note. */
      readonly score: number;
      readonly bonnes: number;
      readonly reussie: boolean;
      readonly message: string;
    };

/**
 * Grades one attempt. `reponses` holds the chosen option per question (null or missing: not answered).
 * The stored note never decreases, and the dates and reference once set never change.
 */
export function noterEvaluation(
  questions: readonly QuestionEvaluation[],
  reponses: readonly (number | null | undefined)[],
  precedent: ResultatFormation | undefined,
  ctx: ContexteNotation,
): IssueNotation {
  const repondues = questions.filter((_, i) => typeof reponses[i] === 'number').length;
  if (repondues < questions.length) return { ok: false, message: MESSAGE_EVALUATION_INCOMPLETE };

  const bonnes = questions.filter((q, i) => reponses[i] === q.bonneIndex).length;
  const score = POINTS_PAR_QUESTION * bonnes;
  const note = Math.max(precedent?.note ?? 0, score);
  const passe = note >= SEUIL_REUSSITE;

  const resultat: ResultatFormation = {
    id: idResultat(ctx.apprenant, ctx.module.id),
    apprenant_id: ctx.apprenant,
    module_id: ctx.module.id,
    etat: passe ? 'reussi' : 'en_cours',
    note,
    reference: precedent?.reference ?? referenceCertificat(ctx.prefixeProduit, ctx.module.id, ctx.instant),
  };
  const dateReussite = precedent?.date_reussite ?? (passe ? ctx.jour : undefined);
  const dateDelivrance = precedent?.date_delivrance ?? (passe ? ctx.jour : undefined);
  if (dateReussite) resultat.date_reussite = dateReussite;
  if (dateDelivrance) resultat.date_delivrance = dateDelivrance;

  const reussie = score >= SEUIL_REUSSITE;
  const message = reussie
    ? `Évaluation réussie pour « ${ctx.module.nom} » : ${score}/20 (${bonnes}/5 bonnes réponses). Certificat officiel débloqué !`
    : `Note obtenue : ${score}/20 (${bonnes}/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.`;
  return { ok: true, resultat, score, bonnes, reussie, message };
}

/** Number of modules whose stored note reaches the pass mark. */
export function modulesReussis(resultats: readonly ResultatFormation[]): number {
  return new Set(resultats.filter((r) => r.note >= SEUIL_REUSSITE).map((r) => r.module_id)).size;
}

/** True when every one of these modules is passed. */
export function tousReussis(moduleIds: readonly string[], resultats: readonly ResultatFormation[]): boolean {
  return moduleIds.every((id) => resultats.some((r) => r.module_id === id && r.note >= SEUIL_REUSSITE));
}

/** What a certificate or diploma is built from, on screen and in the PDF. */
export interface DemandeTitre {
  readonly typeTitre: 'certificat' | 'diplome';
  readonly apprenant: string;
  readonly moduleNom?: string;
  readonly note?: number;
  readonly dateReussite: string;
  readonly dateDelivrance: string;
  readonly reference: string;
}

/** The certificate of a passed module, with its stored note, dates and reference. */
export function demandeCertificat(resultat: ResultatFormation, module: DefinitionModule): DemandeTitre {
  return {
    typeTitre: 'certificat',
    apprenant: resultat.apprenant_id,
    moduleNom: module.nom,
    note: resultat.note,
    dateReussite: resultat.date_reussite ?? '',
    dateDelivrance: resultat.date_delivrance ?? '',
    reference: resultat.reference,
  };
}

/** The diploma: dated today on both dates, with a reference made anew at each opening. */
export function demandeDiplome(apprenant: string, prefixeProduit: string, jour: string, instant: Date): DemandeTitre {
  return {
    typeTitre: 'diplome',
    apprenant,
    dateReussite: jour,
    dateDelivrance: jour,
    reference: referenceDiplome(prefixeProduit, instant),
  };
}

/** The one-sentence statement of the on-screen title. */
export function phraseTitreEcran(d: DemandeTitre, nomApplication: string): string {
  return d.typeTitre === 'diplome'
    ? `MIRELO certifie que ${d.apprenant} a réussi l'intégralité des 5 modules de formation à l'utilisation de ${nomApplication}.`
    : `MIRELO certifie que ${d.apprenant} a réussi le module « ${d.moduleNom} » de ${nomApplication} avec la note vérifiée de ${d.note}/20.`;
}

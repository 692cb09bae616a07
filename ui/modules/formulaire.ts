// The module form's rules: labels and hints, validation, the record to save, drafts of new records,
// the quick-create fields and the adaptive row layout. No DOM; storage is passed in.
import { validerDate } from '../core/dates';
import { formaterNombreSaisie, MONTANT_MAXIMUM } from '../core/formats';
import { maintenant } from '../core/horloge';
import {
  appliquerCalculs,
  type DefinitionChamp,
  type DefinitionModule,
  nombreOperande,
  type Valeurs,
  valeursParDefaut,
} from '../model/definitions';

export const MESSAGE_ENREGISTREMENT_REFUSE = 'Rôle Lecteur : enregistrement refusé (lecture seule).';
export const MESSAGE_CREATION_RAPIDE_REFUSEE = 'Rôle Lecteur : création refusée.';
export const MESSAGE_MODIFICATIONS_ENREGISTREES = 'Modifications enregistrées.';
export const MESSAGE_CREATION_REUSSIE = 'Enregistrement créé avec succès.';
export const MESSAGE_NON_APPLIQUE = 'Enregistrement non appliqué.';
export const MESSAGE_CONFLIT = 'Conflit détecté : choisissez la version dans la fenêtre de résolution.';
export const MESSAGE_HORS_LIGNE = 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.';
export const MESSAGE_REFUS_MAITRE = "Enregistrement refusé par l'appareil maître.";
export const MESSAGE_CREATION_RAPIDE_ECHOUEE = 'Création rapide refusée.';

/** Information line after a quick create selected the new record. */
export const messageCreationRapide = (def: DefinitionModule, libelle: string) =>
  `${def.objetCentral} « ${libelle} » créé et sélectionné.`;

const texte = (valeur: unknown): string => (valeur == null ? '' : String(valeur));
const estVide = (valeur: unknown): boolean => texte(valeur).trim() === '';

// --- Labels, hints and placeholders -------------------------------------------------------------

const MOTS_MONTANT = ['montant', 'solde', 'total', 'part_', 'reste', 'arriere', 'avance', 'cout', 'prix'];
const MOTS_NON_MONTANT = ['moyenne', 'pct', 'pourcent'];

/** Money test of the form labels: wider than the list's for computed fields. */
export function estMontantFormulaire(champ: DefinitionChamp): boolean {
  if (champ.type === 'montant') return true;
  return (
    champ.type === 'calcule' &&
    MOTS_MONTANT.some((mot) => champ.cle.includes(mot)) &&
    !MOTS_NON_MONTANT.some((mot) => champ.cle.includes(mot))
  );
}

/** Field label, with the currency for money fields: "Budget cible (FCFA)". */
export function libelleFormulaire(champ: DefinitionChamp, devise = 'FCFA'): string {
  return estMontantFormulaire(champ) ? `${champ.libelle} (${devise})` : champ.libelle;
}

/** Label as shown above the control, " *" marking a required field. */
export function libelleAffiche(champ: DefinitionChamp, devise = 'FCFA'): string {
  return libelleFormulaire(champ, devise) + (champ.obligatoire ? ' *' : '');
}

const estTelephone = (cle: string) => ['telephone', 'tel', 'whatsapp'].some((mot) => cle.includes(mot));

/** Help text under a field. */
export function aideChamp(champ: DefinitionChamp): string {
  const entreParentheses = /\(([^)]*)\)/.exec(champ.libelle)?.[1].trim() ?? '';
  // A currency code or "auto" in parentheses says nothing a user needs to be told.
  if (entreParentheses !== '' && !/^[A-Z]{3,4}$/.test(entreParentheses) && entreParentheses.toLowerCase() !== 'auto') {
    return entreParentheses.charAt(0).toUpperCase() + entreParentheses.slice(1);
  }
  if (champ.type === 'montant') return 'Chiffres uniquement (espaces auto)';
  if (champ.type === 'calcule') return 'Calcul automatique en temps réel';
  if (champ.type === 'select' || champ.type === 'statut') return 'Choisir une option';
  if (champ.type === 'textarea') return 'Notes facultatives';
  return `Renseigner : ${champ.libelle.toLowerCase()}`;
}

/** Tooltip of the label. */
export function infobulleChamp(champ: DefinitionChamp): string {
  return `${champ.libelle} — ${aideChamp(champ)}`;
}

/** Example telephone number in the national format. */
export const EXEMPLE_TELEPHONE = '06 512 34 56';

/** Placeholder of the control. */
export function exempleChamp(champ: DefinitionChamp): string {
  if (champ.type === 'montant') return 'Ex. 25 000';
  if (champ.type === 'entier') return 'Ex. 1';
  if (champ.type === 'decimal') return 'Ex. 10,5';
  if (estTelephone(champ.cle)) return `Ex. ${EXEMPLE_TELEPHONE}`;
  if (champ.type === 'textarea') return 'Précisions ou notes (facultatif)';
  return `Saisir ${champ.libelle.toLowerCase()}`;
}

// --- Validation and the record to save -----------------------------------------------------------

/** Fields shown for these values, in definition order. */
export function champsAffiches(def: DefinitionModule, valeurs: Valeurs): DefinitionChamp[] {
  return def.champs.filter((c) => !c.afficheSi || c.afficheSi(valeurs));
}

const MAXIMUM_AFFICHE = formaterNombreSaisie(MONTANT_MAXIMUM, 'montant', false);

/**
 * The fault of a number, or null: amounts and counts below zero, and any number (computed ones
 * included) beyond what a double holds exactly, which would be stored as another value.
 */
function fauteNombre(champ: DefinitionChamp, valeur: unknown): string | null {
  if (!['montant', 'entier', 'decimal', 'calcule'].includes(champ.type)) return null;
  const n = nombreOperande(valeur);
  if ((champ.type === 'entier' || champ.type === 'montant') && n < 0) {
    return `Le champ « ${champ.libelle} » ne peut pas être négatif.`;
  }
  if (Math.abs(n) > MONTANT_MAXIMUM) {
    return `Le champ « ${champ.libelle} » dépasse la valeur maximale autorisée (${MAXIMUM_AFFICHE}).`;
  }
  return null;
}

/** One message per faulty shown field; empty when the record may be saved. */
export function validerFormulaire(def: DefinitionModule, valeurs: Valeurs): Record<string, string> {
  const erreurs: Record<string, string> = {};
  for (const champ of champsAffiches(def, valeurs)) {
    const valeur = valeurs[champ.cle];
    if (champ.obligatoire && estVide(valeur)) {
      erreurs[champ.cle] = `Le champ « ${champ.libelle} » est obligatoire.`;
    } else if (champ.type === 'date' && !estVide(valeur)) {
      const resultat = validerDate(texte(valeur));
      if (!resultat.valide) erreurs[champ.cle] = resultat.erreur ?? '';
    } else {
      const faute = fauteNombre(champ, valeur);
      if (faute) erreurs[champ.cle] = faute;
    }
  }
  return erreurs;
}

/** Values after one field changed, computed fields recomputed. */
export function modifierValeur(def: DefinitionModule, valeurs: Valeurs, cle: string, valeur: unknown): Valeurs {
  return appliquerCalculs(def, { ...valeurs, [cle]: valeur });
}

/** The record handed to the save: computed fields set, no longer an example, and the id when editing. */
export function ficheAEnregistrer(def: DefinitionModule, valeurs: Valeurs, idEdition?: string): Valeurs {
  const fiche: Valeurs = { ...appliquerCalculs(def, valeurs), est_exemple: false };
  if (idEdition) fiche.id = idEdition;
  return fiche;
}

/** Form values of a record opened for editing: every field key (empty text when absent) plus its id. */
export function valeursEdition(def: DefinitionModule, fiche: Valeurs): Valeurs {
  const valeurs: Valeurs = { id: fiche.id };
  for (const champ of def.champs) valeurs[champ.cle] = fiche[champ.cle] ?? '';
  return appliquerCalculs(def, valeurs);
}

/** Version the edit started from; 1 when the record has none. */
export function versionDeBase(fiche: Valeurs): number {
  const version = fiche.version_enregistrement;
  return typeof version === 'number' && Number.isFinite(version) ? version : 1;
}

// --- Saving from a collaborator's device ---------------------------------------------------------

export interface DemandeUpsert {
  type: 'upsert';
  table: string;
  record: Valeurs;
  /** Absent for a new record. */
  base_version?: number;
}

/**
 * Operation sent to the LAN server for a record saved on a collaborator's device. The creation time is
 * the current time because the form does not carry it; the server keeps the stored one.
 */
export function demandeUpsert(
  def: DefinitionModule,
  fiche: Valeurs,
  baseVersion: number | undefined,
  nouvelUuid: () => string,
  instantIso: string,
): DemandeUpsert {
  const record: Valeurs = {
    ...fiche,
    id: texte(fiche.id) !== '' ? fiche.id : nouvelUuid(),
    op_uuid: nouvelUuid(),
    version_enregistrement: (baseVersion ?? 0) + 1,
    cree_le: instantIso,
    modifie_le: instantIso,
    est_formation: false,
  };
  const demande: DemandeUpsert = { type: 'upsert', table: def.table, record };
  if (baseVersion !== undefined) demande.base_version = baseVersion;
  return demande;
}

/** What the external mutation function answered. */
export interface IssueMutation {
  ok?: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  record?: Valeurs;
  message?: string;
}

/** Outcome of the screen's save operation. */
export interface IssueEnregistrement {
  ok: boolean;
  conflit?: boolean;
  record?: Valeurs;
  message?: string;
}

/** Reads a collaborator save: conflicts and refusals are not saved; an offline save is queued and counts as saved. */
export function issueEnregistrementCollaborateur(issue: IssueMutation, envoye: Valeurs): IssueEnregistrement {
  if (issue.conflit) return { ok: false, conflit: true, message: issue.message || MESSAGE_CONFLIT };
  if (issue.horsLigne) {
    return { ok: true, record: issue.record ?? envoye, message: issue.message || MESSAGE_HORS_LIGNE };
  }
  if (issue.ok) return { ok: true, record: issue.record ?? envoye, message: issue.message };
  return { ok: false, message: issue.message || MESSAGE_REFUS_MAITRE };
}

// --- Drafts of new records -----------------------------------------------------------------------

/** Local-storage key of a module's draft; training drafts are kept apart. */
export function cleBrouillon(moduleId: string, formation: boolean): string {
  return `mirelo-draft-${moduleId}-${formation ? 'form' : 'op'}`;
}

/** The stored draft, or null when there is none or it cannot be read. */
export function lireBrouillon(stockage: Pick<Storage, 'getItem'> | null, cle: string): Valeurs | null {
  try {
    const brut = stockage?.getItem(cle);
    if (!brut) return null;
    const valeurs: unknown = JSON.parse(brut);
    return valeurs && typeof valeurs === 'object' && !Array.isArray(valeurs) ? (valeurs as Valeurs) : null;
  } catch {
    return null;
  }
}

/** Keeps the values of a new record after each change; an edited record never has a draft. */
export function ecrireBrouillon(
  stockage: Pick<Storage, 'setItem'> | null,
  cle: string,
  valeurs: Valeurs,
  idEdition?: string,
): void {
  if (idEdition) return;
  try {
    stockage?.setItem(cle, JSON.stringify(valeurs));
  } catch {
    // Full or disabled storage: the form works on without a draft.
  }
}

/** Forgets the draft; called only once a new record was saved. */
export function supprimerBrouillon(stockage: Pick<Storage, 'removeItem'> | null, cle: string): void {
  try {
    stockage?.removeItem(cle);
  } catch {
    // Nothing to keep consistent: a stale draft only pre-fills the next new form.
  }
}

/** Values of a new form: the draft's value per field, defaults where the draft has none or an empty text. */
export function valeursNouvelleFiche(def: DefinitionModule, brouillon: Valeurs | null): Valeurs {
  const defauts = valeursParDefaut(def, maintenant());
  const valeurs: Valeurs = {};
  for (const champ of def.champs) {
    const duBrouillon = brouillon?.[champ.cle];
    valeurs[champ.cle] = duBrouillon == null || duBrouillon === '' ? defauts[champ.cle] : duBrouillon;
  }
  return appliquerCalculs(def, valeurs);
}

// --- Quick create ---------------------------------------------------------------------------------

/**
 * Fields offered by the quick-create dialog: the first six that are neither computed nor text areas,
 * then every other required field that has no default, so that the save's checks can be met.
 */
export function champsCreationRapide(def: DefinitionModule): DefinitionChamp[] {
  const saisissables = def.champs.filter((c) => c.type !== 'calcule' && c.type !== 'textarea');
  const premiers = saisissables.slice(0, 6);
  const defauts = valeursParDefaut(def, maintenant());
  const manquants = saisissables.slice(6).filter((c) => c.obligatoire && estVide(defauts[c.cle]));
  return [...premiers, ...manquants];
}

/** The first fault of a quick-created record, or null; computed fields are computed first. */
export function validerCreationRapide(def: DefinitionModule, valeurs: Valeurs): string | null {
  const fiche = appliquerCalculs(def, valeurs);
  for (const champ of def.champs) {
    const valeur = fiche[champ.cle];
    if (champ.obligatoire && estVide(valeur)) return `Le champ « ${champ.libelle} » est obligatoire.`;
    if (champ.type === 'date' && !estVide(valeur)) {
      const resultat = validerDate(texte(valeur));
      if (!resultat.valide) return `${champ.libelle} : ${resultat.erreur}`;
    }
    const faute = fauteNombre(champ, valeur);
    if (faute) return faute;
  }
  return null;
}

// --- Adaptive layout -----------------------------------------------------------------------------

/** Width of a field on a wide form row: 10 compact, 20 moderate, 30 generous, 40 extended, 100 full. */
export type PoidsChamp = 10 | 20 | 30 | 40 | 100;

const mots = (cle: string) => cle.toLowerCase().split(/[_\-\s]+/);
const nomme = (cle: string, liste: readonly string[]) => mots(cle).some((mot) => liste.includes(mot));

const MOTS_PLEINE_LARGEUR = [
  'observation',
  'observations',
  'commentaire',
  'commentaires',
  'remarque',
  'remarques',
  'notes',
];
const MOTS_ETENDUS = ['nom', 'designation', 'titre', 'intitule', 'libelle', 'responsable'];
const MOTS_COMPACTS = ['nombre', 'nb', 'age', 'quantite', 'qte', 'duree', 'jours', 'score'];
const MOTS_MONTANT_POIDS = ['montant', 'prix', 'cout', 'total', 'solde', 'reste', 'valeur', 'verse', 'tarif'];
const MOTS_MODERES = ['code', 'numero', 'reference', 'ref', 'ville', 'quartier', 'telephone', 'tel', 'whatsapp'];
// Places, organisations, suppliers and categories.
const MOTS_GENEREUX = [
  'lieu',
  'adresse',
  'localisation',
  'site',
  'organisme',
  'organisation',
  'entreprise',
  'societe',
  'etablissement',
  'fournisseur',
  'prestataire',
  'categorie',
];

/** Width profile of a field on wide windows, from its type and the words of its key. */
export function poidsChamp(champ: DefinitionChamp): PoidsChamp {
  const { cle, type } = champ;
  if (type === 'textarea' || nomme(cle, MOTS_PLEINE_LARGEUR)) return 100;
  if (nomme(cle, MOTS_ETENDUS)) return 40;
  if (nomme(cle, MOTS_COMPACTS)) return 10;
  if ((type === 'entier' || type === 'decimal') && !nomme(cle, MOTS_MONTANT_POIDS)) return 10;
  if (['date', 'montant', 'calcule', 'statut', 'booleen', 'reference', 'entier', 'decimal'].includes(type)) return 20;
  if (nomme(cle, MOTS_MODERES)) return 20;
  if (nomme(cle, MOTS_GENEREUX)) return 30;
  if (type === 'select') return (champ.options ?? []).some((o) => o.length > 24) ? 30 : 20;
  return champ.court ? 20 : 30;
}

export interface CelluleRangee {
  cle: string;
  /** Whole percentage of the row width. */
  largeur: number;
}

/** Whole percentages of a row's weights adding up to 100, each at least 10. */
export function pourcentagesRangee(poids: readonly number[]): number[] {
  if (poids.length === 1) return [100];
  const somme = poids.reduce((a, b) => a + b, 0);
  if (somme === 100) return [...poids];
  const parts = poids.map((p) => (p / somme) * 100);
  const largeurs = parts.map((part) => Math.max(10, Math.floor(part)));
  let ecart = 100 - largeurs.reduce((a, b) => a + b, 0);
  if (ecart > 0) {
    const ordre = poids
      .map((p, i) => ({ i, fraction: parts[i] - Math.floor(parts[i]), p }))
      .sort((a, b) => b.fraction - a.fraction || b.p - a.p || a.i - b.i);
    for (let k = 0; ecart > 0; k = (k + 1) % ordre.length, ecart--) largeurs[ordre[k].i]++;
  }
  while (ecart < 0) {
    let plusGrande = -1;
    for (let i = 0; i < largeurs.length; i++) {
      if (largeurs[i] > 10 && (plusGrande < 0 || largeurs[i] > largeurs[plusGrande])) plusGrande = i;
    }
    if (plusGrande < 0) break;
    largeurs[plusGrande]--;
    ecart++;
  }
  return largeurs;
}

/** Rows of a form on windows 768 pixels wide and more. */
export function rangeesLarges(champs: readonly DefinitionChamp[]): CelluleRangee[][] {
  type Place = { cle: string; poids: number };
  const rangees: Place[][] = [];
  let courante: Place[] = [];
  const somme = (rangee: Place[]) => rangee.reduce((total, p) => total + p.poids, 0);
  for (const champ of champs) {
    const place = { cle: champ.cle, poids: poidsChamp(champ) };
    if (place.poids === 100) {
      if (courante.length) rangees.push(courante);
      rangees.push([place]);
      courante = [];
    } else if (courante.length < 4 && somme(courante) + place.poids <= 100) {
      courante.push(place);
    } else {
      rangees.push(courante);
      courante = [place];
    }
  }
  if (courante.length) rangees.push(courante);

  // A lone narrow field would leave a mostly empty row: it joins or borrows from the row above.
  for (let i = 1; i < rangees.length; i++) {
    const rangee = rangees[i];
    const precedente = rangees[i - 1];
    if (rangee.length !== 1 || rangee[0].poids > 30 || precedente[0].poids === 100) continue;
    if (precedente.length < 4 && somme(precedente) + rangee[0].poids <= 115) {
      precedente.push(rangee[0]);
      rangees.splice(i, 1);
      i--;
    } else if (precedente.length >= 2) {
      rangee.unshift(precedente.pop() as Place);
    }
  }

  return rangees.map((rangee) => {
    const largeurs = pourcentagesRangee(rangee.map((p) => p.poids));
    return rangee.map((p, i) => ({ cle: p.cle, largeur: largeurs[i] }));
  });
}

const LARGEURS_CARACTERES: readonly (readonly [RegExp, number])[] = [
  [/[MW@#%]/, 0.92],
  [/[mw]/, 0.78],
  [/[ilI1!.,;:'’|()[\]{} ]/, 0.32],
  [/[frtj\-/]/, 0.42],
];

/** Estimated width of a label in em, from rough per-character widths. */
export function largeurLibelleEm(libelle: string): number {
  let largeur = 0;
  for (const c of libelle) {
    const regle = LARGEURS_CARACTERES.find(([motif]) => motif.test(c));
    if (regle) largeur += regle[1];
    else if (c !== c.toLowerCase() && c === c.toUpperCase()) largeur += 0.68;
    else largeur += 0.56;
  }
  return largeur;
}

/** Whether a field may share a phone row with its neighbour. */
export function tientSurDemiRangee(champ: DefinitionChamp, devise = 'FCFA'): boolean {
  if (champ.type === 'reference' || champ.type === 'textarea') return false;
  const court =
    ['date', 'montant', 'entier', 'decimal', 'calcule', 'statut'].includes(champ.type) ||
    (champ.type === 'select' && (champ.options ?? []).every((o) => o.length <= 20)) ||
    (champ.type === 'texte' && champ.court === true);
  return court && largeurLibelleEm(libelleAffiche(champ, devise)) <= 8.6;
}

/** Rows of keys on the phone layout: two suitable neighbours share a row, others take a full row. */
export function rangeesTelephone(champs: readonly DefinitionChamp[], devise = 'FCFA'): string[][] {
  const rangees: string[][] = [];
  let enAttente: string | null = null;
  for (const champ of champs) {
    const demi = tientSurDemiRangee(champ, devise);
    if (enAttente !== null) {
      rangees.push(demi ? [enAttente, champ.cle] : [enAttente]);
      enAttente = null;
      if (demi) continue;
    }
    if (demi) enAttente = champ.cle;
    else rangees.push([champ.cle]);
  }
  if (enAttente !== null) rangees.push([enAttente]);
  return rangees;
}

/** Columns of the form for the width it has: weighted rows (up to four), pairs, or one field per row. */
export type DispositionFormulaire = 'larges' | 'paires' | 'une';

const LARGEUR_MIN_RANGEES = 768;
// Below these widths of the form itself the disposition is not even tried: its cells could not hold a date.
const LARGEUR_MIN_LARGES = 640;
const LARGEUR_MIN_PAIRES = 340;

/**
 * The widest disposition worth trying for a form `largeur` pixels wide; the screen then steps down while
 * a label or a value does not fit. An unknown width (0) is judged by the window: weighted rows from 768
 * pixels, pairs on the phone layout, one field per row otherwise.
 */
export function dispositionDeDepart(largeur: number, fenetre: { largeur: number; telephone: boolean }): DispositionFormulaire {
  if (!(largeur > 0)) return fenetre.largeur >= LARGEUR_MIN_RANGEES ? 'larges' : fenetre.telephone ? 'paires' : 'une';
  return largeur >= LARGEUR_MIN_LARGES ? 'larges' : largeur >= LARGEUR_MIN_PAIRES ? 'paires' : 'une';
}

export function dispositionPlusEtroite(d: DispositionFormulaire): DispositionFormulaire | null {
  return d === 'larges' ? 'paires' : d === 'paires' ? 'une' : null;
}

/**
 * Rows of a disposition. Pairs follow the half-row rule on the phone layout; elsewhere any two
 * neighbours short of full width share a row.
 */
export function rangeesDisposition(
  champs: readonly DefinitionChamp[],
  disposition: DispositionFormulaire,
  telephone: boolean,
  devise = 'FCFA',
): CelluleRangee[][] {
  if (disposition === 'larges') return rangeesLarges(champs);
  let cles: string[][];
  if (disposition === 'une') cles = champs.map((c) => [c.cle]);
  else if (telephone) cles = rangeesTelephone(champs, devise);
  else {
    cles = [];
    let enAttente: string | null = null;
    for (const champ of champs) {
      if (poidsChamp(champ) === 100) {
        if (enAttente !== null) cles.push([enAttente]);
        enAttente = null;
        cles.push([champ.cle]);
      } else if (enAttente === null) {
        enAttente = champ.cle;
      } else {
        cles.push([enAttente, champ.cle]);
        enAttente = null;
      }
    }
    if (enAttente !== null) cles.push([enAttente]);
  }
  return cles.map((rangee) => rangee.map((cle) => ({ cle, largeur: 100 / rangee.length })));
}

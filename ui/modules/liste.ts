// What the module screen's list shows: record labels, status colours, search, filter, sort,
// the phone table's columns and the list's fixed texts. No DOM and no storage here.
import { nombreOperande } from '../model/definitions/calculs';
import type { DefinitionChamp, DefinitionModule, Valeurs } from '../model/definitions/types';
import { cleTriDate, estChampMontant, type Somme, sommeExacte } from '../core/formats';
import { type Periode, PERIODE_TOUS } from '../core/periodes';

/** Status filter value that keeps every record. */
export const FILTRE_TOUS = 'TOUS';

export type SensTri = 'asc' | 'desc';

export type CouleurStatut = 'vert' | 'orange' | 'rouge' | 'gris' | 'bleu';

export const MESSAGE_CREATION_REFUSEE = "Rôle Lecteur : la création d'enregistrements n'est pas autorisée.";
export const MESSAGE_MODIFICATION_REFUSEE = "Rôle Lecteur : la modification n'est pas autorisée.";
export const MESSAGE_IMPORT_REFUSE = 'Rôle Lecteur : import CSV refusé.';
export const MESSAGE_SUPPRESSION_REFUSEE = "Votre rôle ne permet pas la suppression d'enregistrements.";

export const MESSAGE_CHARGEMENT = 'Chargement des données locales...';

const CLES_LIBELLE = [
  'numero_evenement',
  'numero_contrat',
  'immatriculation',
  'nom_complet',
  'designation',
  'libelle',
  'numero_dossier',
  'code_client',
  'code_produit',
  'reference_article',
  'numero',
  'id',
];

const texte = (valeur: unknown): string => (valeur == null ? '' : String(valeur));

/** Name of a record in suggestions, row menus and deletion confirmations. */
export function libelleEnregistrement(fiche: Valeurs): string {
  for (const cle of CLES_LIBELLE) {
    const valeur = texte(fiche[cle]).trim();
    if (valeur !== '') return valeur;
  }
  for (const [cle, valeur] of Object.entries(fiche)) {
    if (/^(numero|reference|code)/.test(cle) && texte(valeur).trim() !== '') return texte(valeur).trim();
  }
  return texte(fiche.id);
}

/** Reference shown in the sheet title: the first list column, or the start of the id. */
export function referenceFiche(def: DefinitionModule, fiche: Valeurs): string {
  const valeur = texte(fiche[def.colonnes[0]]);
  return valeur !== '' ? valeur : texte(fiche.id).slice(0, 8);
}

const COULEURS: readonly (readonly [CouleurStatut, readonly string[]])[] = [
  ['vert', ['pay', 'valid', 'term', 'actif', 'service', 'confirm']],
  ['orange', ['attent', 'cours', 'bas', 'planif', 'garage', 'suivi']],
  ['rouge', ['annul', 'rejet', 'retard', 'suspend']],
  ['gris', ['archiv']],
];

/** Badge colour of a status text; the first matching group wins, blue when none does. */
export function couleurStatut(statut: unknown): CouleurStatut {
  const bas = texte(statut).toLowerCase();
  return COULEURS.find(([, mots]) => mots.some((mot) => bas.includes(mot)))?.[0] ?? 'bleu';
}

/** The module's status field: its first field of type `statut`. */
export function champStatut(def: DefinitionModule): DefinitionChamp | undefined {
  return def.champs.find((c) => c.type === 'statut');
}

/** Search form of a text: accents removed, lower case, trimmed. */
export function normaliserRecherche(valeur: string): string {
  return valeur.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().trim();
}

// Search text of each record object, computed on its first search. A record is never changed in
// place: a changed record is a new object, so its text is computed again.
const textesRecherche = new WeakMap<Valeurs, string>();

/** Search form of all of a record's values, envelope included. */
function texteRecherche(fiche: Valeurs): string {
  let texteFiche = textesRecherche.get(fiche);
  if (texteFiche === undefined) {
    texteFiche = normaliserRecherche(Object.values(fiche).map(texte).join(' '));
    textesRecherche.set(fiche, texteFiche);
  }
  return texteFiche;
}

// Joins the records' search texts: typing cannot give it, so no match spans two records.
const SEPARATEUR = '\u0000';

/**
 * A list whose records' search texts are joined once, on its first search, so that each search is one
 * scan of one text instead of one per record.
 */
export interface ListeIndexee<T extends Valeurs> {
  fiches: readonly T[];
  /** The joined texts, and where each record's text starts in them. */
  textes: () => { tout: string; debuts: readonly number[] };
}

export function indexerListe<T extends Valeurs>(fiches: readonly T[]): ListeIndexee<T> {
  let joints: { tout: string; debuts: number[] } | undefined;
  const textes = () => {
    if (joints) return joints;
    const parFiche = fiches.map(texteRecherche);
    const debuts: number[] = [];
    let position = 0;
    for (const t of parFiche) {
      debuts.push(position);
      position += t.length + SEPARATEUR.length;
    }
    joints = { tout: parFiche.join(SEPARATEUR), debuts };
    return joints;
  };
  return { fiches, textes };
}

/**
 * Records that pass the status filter and contain the search text in any of their values, envelope
 * included, in list order.
 */
export function filtrerFiches<T extends Valeurs>(
  def: DefinitionModule,
  liste: ListeIndexee<T>,
  recherche: string,
  filtreStatut: string,
): T[] {
  const statut = champStatut(def);
  const garde = (fiche: T) => filtreStatut === FILTRE_TOUS || !statut || fiche[statut.cle] === filtreStatut;
  const cherche = normaliserRecherche(recherche);
  if (cherche === '') return liste.fiches.filter(garde);
  if (cherche.includes(SEPARATEUR)) return liste.fiches.filter((f) => garde(f) && texteRecherche(f).includes(cherche));
  const { fiches } = liste;
  const { tout, debuts } = liste.textes();
  const resultat: T[] = [];
  let n = 0;
  for (let trouve = tout.indexOf(cherche); trouve >= 0; trouve = tout.indexOf(cherche, debuts[n])) {
    while (n + 1 < debuts.length && debuts[n + 1] <= trouve) n += 1;
    if (garde(fiches[n])) resultat.push(fiches[n]);
    // The next search starts at the next record: each record is listed once.
    n += 1;
    if (n === debuts.length) break;
  }
  return resultat;
}

/** Base order of the list: last modified first. */
export function ordreDeBase<T extends Valeurs>(fiches: readonly T[]): T[] {
  const cle = (f: Valeurs) => texte(f.modifie_le);
  return [...fiches].sort((a, b) => (cle(a) < cle(b) ? 1 : cle(a) > cle(b) ? -1 : 0));
}

const collationFr = new Intl.Collator('fr');

/** Comparator on one column: numbers for amounts and counts, ISO keys for dates, French collation otherwise. */
export function comparateurColonne(
  def: DefinitionModule,
  colonne: string,
  sens: SensTri,
): (a: Valeurs, b: Valeurs) => number {
  const champ = def.champs.find((c) => c.cle === colonne);
  const signe = sens === 'asc' ? 1 : -1;
  if (champ && (estChampMontant(champ.cle, champ.type) || champ.type === 'entier' || champ.type === 'decimal')) {
    return (a, b) => signe * (nombreOperande(a[colonne]) - nombreOperande(b[colonne]));
  }
  if (champ?.type === 'date') {
    return (a, b) => {
      const x = cleTriDate(a[colonne]);
      const y = cleTriDate(b[colonne]);
      return signe * (x < y ? -1 : x > y ? 1 : 0);
    };
  }
  return (a, b) => signe * collationFr.compare(texte(a[colonne]), texte(b[colonne]));
}

/** Records sorted on a column; equal keys keep their order. Without a column, the order as given. */
export function trierFiches<T extends Valeurs>(
  def: DefinitionModule,
  fiches: readonly T[],
  colonne: string | null,
  sens: SensTri,
): T[] {
  return colonne ? [...fiches].sort(comparateurColonne(def, colonne, sens)) : [...fiches];
}

/** Sort after a column header is activated: the same column flips, another one starts ascending. */
export function triApresClic(
  actuel: { colonne: string | null; sens: SensTri },
  colonne: string,
): { colonne: string; sens: SensTri } {
  if (actuel.colonne === colonne) return { colonne, sens: actuel.sens === 'asc' ? 'desc' : 'asc' };
  return { colonne, sens: 'asc' };
}

export interface EtatListe {
  recherche: string;
  filtreStatut: string;
  /** Period on the module's main date. */
  periode: Periode;
  colonneTri: string | null;
  sensTri: SensTri;
}

/** Search, filter and sort of a module's list before the user changed any of them. */
export function etatListeInitial(def: DefinitionModule): EtatListe {
  return {
    recherche: '',
    filtreStatut: FILTRE_TOUS,
    periode: PERIODE_TOUS,
    colonneTri: def.triDefaut?.colonne ?? null,
    sensTri: def.triDefaut?.sens ?? 'desc',
  };
}

/** Label of a multiple selection in the deletion dialog. */
export const libelleSelection = (n: number) => `${n} élément(s) sélectionné(s)`;

/** Message after a confirmed deletion. */
export const messageSuppression = (n: number) => `${n} élément(s) supprimé(s) définitivement.`;

export const MESSAGE_SUPPRESSION_REFUSEE_PAR_MAITRE = "Suppression refusée par l'appareil maître.";

/** Line under the module name: count, examples marker, read-only marker. */
export function ligneEntete(listees: readonly Valeurs[], peutEcrire: boolean): string {
  const n = listees.length;
  let ligne = `${n} ${n > 1 ? 'éléments' : 'élément'}`;
  if (n > 0 && listees.every((f) => f.est_exemple === true)) ligne += ' (exemples)';
  if (!peutEcrire) ligne += ' · Lecture seule';
  return ligne;
}

export type EtatVide = { texte: string; action: 'creer' | 'effacer-filtres' | null };

/** What an empty list shows, or null when records are listed. */
export function etatVide(
  def: DefinitionModule,
  nbChargees: number,
  nbListees: number,
  peutEcrire: boolean,
): EtatVide | null {
  if (nbListees > 0) return null;
  if (nbChargees === 0) {
    return { texte: `Aucun élément enregistré dans ${def.nom}.`, action: peutEcrire ? 'creer' : null };
  }
  return { texte: 'Aucun résultat ne correspond à votre recherche ou à vos filtres.', action: 'effacer-filtres' };
}

export type AlignementColonne = 'gauche' | 'centre' | 'droite';

export interface ColonneTelephone {
  cle: string;
  libelleCourt: string;
  estMontant: boolean;
  alignement: AlignementColonne;
}

const MOTS_MONTANT_TELEPHONE = [
  'montant',
  'solde',
  'total',
  'verse',
  'attendu',
  'arriere',
  'avance',
  'cout',
  'prix',
  'part_',
];

/** Money column of the phone table; a wider test than the desktop one for computed fields. */
function estMontantTelephone(champ: DefinitionChamp): boolean {
  if (champ.type === 'montant') return true;
  const cle = champ.cle;
  return (
    champ.type === 'calcule' &&
    MOTS_MONTANT_TELEPHONE.some((mot) => cle.includes(mot)) &&
    !cle.includes('moyenne') &&
    !cle.includes('pct')
  );
}

const REGLES_LIBELLE_COURT: readonly (readonly [RegExp, string])[] = [
  [/^num[eé]ro(?![\p{L}\d])|n°/u, 'Réf.'],
  [/^cat[eé]gorie/, 'Cat.'],
  [/^statut/, 'Statut'],
  [/^date/, 'Date'],
  [/^solde/, 'Solde'],
  [/^co[uû]t total/, 'Coût'],
  [/^montant/, 'Montant'],
  [/^prix/, 'Prix'],
];

/** Short column title of the phone table. */
export function libelleCourt(libelle: string): string {
  const sansParentheses = libelle.replace(/\([^)]*\)/g, '').replace(/\s+/g, ' ').trim();
  const bas = sansParentheses.toLowerCase();
  const regle = REGLES_LIBELLE_COURT.find(([motif]) => motif.test(bas));
  if (regle) return regle[1];
  if (sansParentheses.length <= 13) return sansParentheses;
  const premierMot = sansParentheses.split(' ')[0];
  if (premierMot.length >= 4 && premierMot.length <= 13) return premierMot;
  return sansParentheses.slice(0, 12);
}

function alignementTelephone(champ: DefinitionChamp, estMontant: boolean): AlignementColonne {
  if (estMontant || champ.type === 'entier' || champ.type === 'decimal') return 'droite';
  if (champ.type === 'statut' || champ.type === 'date') return 'centre';
  return 'gauche';
}

/** At most three list columns for the phone table: the first, a money column, the status; others fill the gaps. */
export function colonnesTelephone(def: DefinitionModule): ColonneTelephone[] {
  const champs = def.colonnes
    .map((cle) => def.champs.find((c) => c.cle === cle))
    .filter((c): c is DefinitionChamp => c !== undefined);
  if (champs.length === 0) return [];
  const [premier, ...suivants] = champs;
  const statut = suivants.find((c) => c.type === 'statut');
  const montant = suivants.find((c) => c !== statut && estMontantTelephone(c));
  const places = [premier];
  const limite = statut ? 2 : 3;
  for (const champ of suivants) {
    if (places.length >= limite) break;
    if (champ !== statut && champ !== montant) places.push(champ);
  }
  if (montant) {
    if (places.length < limite) places.push(montant);
    else if (places.length >= 2) places[places.length - 1] = montant;
  }
  if (statut) places.push(statut);
  return places.map((champ) => {
    const estMontant = estMontantTelephone(champ);
    return {
      cle: champ.cle,
      libelleCourt: libelleCourt(champ.libelle),
      estMontant,
      alignement: alignementTelephone(champ, estMontant),
    };
  });
}

/** Exact sum of a money column for the totals row, to two decimals; values that are not numbers count 0. */
export function totalColonne(fiches: readonly Valeurs[], cle: string): Somme {
  const total = sommeExacte(fiches.map((f) => nombreOperande(f[cle])));
  return typeof total === 'bigint' ? total : Math.round(total * 100) / 100;
}

/**
 * The selection once the list changed: only ids still listed stay selected, so a deletion never takes
 * records the user cannot see. The same set comes back when nothing left it.
 */
export function elaguerSelection(selection: ReadonlySet<string>, listees: readonly Valeurs[]): ReadonlySet<string> {
  if (selection.size === 0) return selection;
  const visibles = new Set(listees.map((f) => texte(f.id)));
  const restants = [...selection].filter((id) => visibles.has(id));
  return restants.length === selection.size ? selection : new Set(restants);
}

/** Names shown in the deletion dialog: the first five, then how many more. */
export function nomsASupprimer(noms: readonly string[], maximum = 5): string[] {
  if (noms.length <= maximum) return [...noms];
  const autres = noms.length - maximum;
  return [...noms.slice(0, maximum), `et ${autres} ${autres > 1 ? 'autres' : 'autre'}`];
}

/** Rows to draw so that the row at `index` is among them: whole steps, never fewer than already drawn. */
export function limitePourMontrer(index: number, limite: number, pas: number): number {
  return index < limite ? limite : (Math.floor(index / pas) + 1) * pas;
}

const MOTS_CODE = ['code', 'numero', 'reference', 'ref', 'telephone', 'tel', 'whatsapp'];

/** Longer than this, a "whole" value is no real date, amount or code: it wraps like free text. */
export const LONGUEUR_ENTIERE_MAX = 24;
const TYPES_ENTIERS = new Set(['date', 'montant', 'calcule', 'entier', 'decimal', 'statut']);

/**
 * Whether a column's values are read whole and so never wrap: dates, amounts, numbers, statuses,
 * codes, references and telephone numbers ("2 611 450 / 000 FCFA" would read as two numbers).
 */
export function valeurEntiere(champ: DefinitionChamp): boolean {
  return TYPES_ENTIERS.has(champ.type) || champ.cle.split('_').some((mot) => MOTS_CODE.includes(mot));
}

// Widths in `ch` (the width of "0") of the characters of whole values, in the usual sans-serif faces.
function largeurCaractereCh(c: string): number {
  if (c >= '0' && c <= '9') return 1;
  if (' .,:;-/\'()[]'.includes(c)) return 0.55;
  if ('MW+@%'.includes(c)) return 1.4;
  if ('ijlfrtI'.includes(c)) return 0.6;
  if ('mw'.includes(c)) return 1.5;
  return c !== c.toLowerCase() ? 1.1 : 0.95;
}

const largeurTexteCh = (texte: string) => [...texte].reduce((somme, c) => somme + largeurCaractereCh(c), 0);

/**
 * Width in `ch` a column of whole values needs: its widest value (of those short enough to stay
 * whole), and its header's widest word (headers wrap between words only, and are bold: a tenth wider).
 */
export function largeurColonneEntiere(valeurs: readonly string[], entete: string): number {
  let plusLarge = 0;
  for (const v of valeurs) if (v.length <= LONGUEUR_ENTIERE_MAX) plusLarge = Math.max(plusLarge, largeurTexteCh(v));
  for (const mot of entete.split(/\s+/)) plusLarge = Math.max(plusLarge, largeurTexteCh(mot) * 1.1);
  return Math.ceil(plusLarge);
}

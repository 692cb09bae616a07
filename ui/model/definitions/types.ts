import type { NomIcone } from '../icones';

export type TypeChamp =
  | 'texte'
  | 'textarea'
  | 'select'
  | 'statut'
  | 'date'
  | 'montant'
  | 'entier'
  | 'decimal'
  | 'calcule'
  | 'reference'
  | 'booleen';

/** Field values of one record, keyed by field `cle`. */
export type Valeurs = Record<string, unknown>;

export interface DefinitionChamp {
  readonly cle: string;
  readonly libelle: string;
  readonly type: TypeChamp;
  readonly obligatoire?: boolean;
  /** Layout hint: the value is short. */
  readonly court?: boolean;
  /** Choices of a `select` or `statut` field; the first is the default. */
  readonly options?: readonly string[];
  /** Default value for a new record and for an empty imported cell. */
  readonly auto?: (instant: Date) => string;
  readonly calcule?: (valeurs: Valeurs) => number;
  /** Store name whose records are offered as suggestions (type `reference`). */
  readonly reference?: string;
  /** When false, the field is hidden in the form and not validated. */
  readonly afficheSi?: (valeurs: Valeurs) => boolean;
}

export interface Indicateur {
  readonly libelle: string;
  readonly estMontant?: boolean;
  /** A sum of amounts may pass 2^53 and come back as a bigint. */
  readonly formule: (fiches: readonly Valeurs[]) => number | bigint;
  readonly unite?: string;
}

export interface DocumentModule {
  readonly id: string;
  readonly nom: string;
  readonly format: 'A4';
  readonly signable: boolean;
}

export interface DefinitionModule {
  readonly id: string;
  readonly nom: string;
  readonly nomCourt?: string;
  readonly icone: NomIcone;
  readonly table: string;
  readonly objetCentral: string;
  /** What the module is for, in one line. */
  readonly presentation: string;
  readonly champs: readonly DefinitionChamp[];
  /** List columns; the first is the record's reference in titles and documents. */
  readonly colonnes: readonly string[];
  readonly triDefaut: { readonly colonne: string; readonly sens: 'asc' | 'desc' };
  readonly indicateurs: readonly Indicateur[];
  readonly documents: readonly DocumentModule[];
  readonly parametres: readonly unknown[];
  /** Module field values only; the record store adds the envelope and computed values. */
  readonly exemples: readonly Valeurs[];
}

export interface ValeurIndicateur {
  libelle: string;
  valeur: number | bigint;
  estMontant: boolean;
}

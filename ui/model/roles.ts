// Roles of accounts, their labels and what each may do.

/** The four roles an account may hold. */
export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

/** What an account may do; menus, screens and the LAN server all read the same object. */
export interface Droits {
  readonly peutEcrire: boolean;
  readonly peutSupprimer: boolean;
  readonly peutGererEquipe: boolean;
  readonly peutGererParametres: boolean;
  readonly peutVoirAudit: boolean;
}

const DROITS: Readonly<Record<Role, Droits>> = Object.freeze({
  proprietaire: Object.freeze({
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: true,
    peutGererParametres: true,
    peutVoirAudit: true,
  }),
  gestionnaire: Object.freeze({
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: true,
  }),
  operateur: Object.freeze({
    peutEcrire: true,
    peutSupprimer: false,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: false,
  }),
  lecteur: Object.freeze({
    peutEcrire: false,
    peutSupprimer: false,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: false,
  }),
});

const LIBELLES: Readonly<Record<Role, string>> = Object.freeze({
  proprietaire: 'Propriétaire',
  gestionnaire: 'Gestionnaire',
  operateur: 'Opérateur',
  lecteur: 'Lecteur',
});

/** Roles offered when creating a collaborator, with their choice texts; the owner's role is not offered. */
export const ROLES_COLLABORATEUR: readonly { readonly role: Role; readonly libelle: string }[] = Object.freeze([
  { role: 'gestionnaire', libelle: 'Gestionnaire (écriture + suppression + audit)' },
  { role: 'operateur', libelle: 'Opérateur (saisie, sans suppression)' },
  { role: 'lecteur', libelle: 'Lecteur (consultation seule)' },
]);

/** Role pre-selected when creating a collaborator. */
export const ROLE_COLLABORATEUR_DEFAUT: Role = 'operateur';

/** The role itself when it is one of the four; any other or missing value counts as a reader. */
export function roleConnu(role: string | null | undefined): Role {
  return typeof role === 'string' && Object.hasOwn(DROITS, role) ? (role as Role) : 'lecteur';
}

/** Rights of a role; unknown or missing roles get the reader's rights. */
export function droitsDuRole(role: string | null | undefined): Droits {
  return DROITS[roleConnu(role)];
}

/** French label of a role; unknown or missing roles read "Lecteur". */
export function libelleRole(role: string | null | undefined): string {
  return LIBELLES[roleConnu(role)];
}

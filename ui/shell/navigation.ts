// Navigation state of the shell and its transitions. Pure: the caller performs the effects
// (scroll to top, refreshing counters on "accueil", reading the journal, window events).
import type { Droits } from '../model/roles';
import { MODULES } from '../model/definitions';
import type { IdEcran } from './ecrans';

/**
 * One place the user can return to; `moduleId` only for the module screen, with `ficheId` when a
 * record's sheet was open there; `projetId` only for the project page.
 */
export interface Emplacement {
  ecran: IdEcran;
  moduleId?: string;
  ficheId?: string;
  projetId?: string;
}

/** The module screen's current view, as reported by the module screen. */
import type { VueModule } from '../modules';

/** A navigation request: open a module, open a screen (optionally emptying the history), or go back. */
export type ActionNavigation =
  | { type: 'module'; moduleId: string }
  | { type: 'ecran'; ecran: IdEcran; reinitialiser?: boolean }
  | { type: 'projet'; projetId: string; depuisFiche?: string }
  | { type: 'retour' };

/** Everything the shell keeps about where the user is. */
export interface EtatNavigation {
  ecran: IdEcran;
  moduleId: string;
  /** The project the project page shows. */
  projetId: string | null;
  /** The record sheet to open again on landing back on the module screen; null otherwise. */
  ficheARouvrir: string | null;
  historique: Emplacement[];
  vueModule: VueModule;
  /** The module form or the settings' identity form holds unsaved edits. */
  formulaireModifie: boolean;
  /** Action waiting for the user's answer in the unsaved-changes guard. */
  navigationEnAttente: ActionNavigation | null;
  menuModulesOuvert: boolean;
  menuPlusOuvert: boolean;
  barreLateraleRepliee: boolean;
  modeFormation: boolean;
}

/** Who is navigating: the signed-in account's rights, and whether this is a collaborator's browser. */
export interface ContexteDroits {
  droits: Droits;
  modeCollaborateur: boolean;
}

/** Oldest locations are dropped beyond this many. */
export const TAILLE_MAX_HISTORIQUE = 40;

/** Start of every session: the dashboard, with the first module as current module. */
export function etatNavigationInitial(): EtatNavigation {
  return {
    ecran: 'accueil',
    moduleId: MODULES[0].id,
    projetId: null,
    ficheARouvrir: null,
    historique: [],
    vueModule: 'liste',
    formulaireModifie: false,
    navigationEnAttente: null,
    menuModulesOuvert: false,
    menuPlusOuvert: false,
    barreLateraleRepliee: false,
    modeFormation: false,
  };
}

/** Whether a screen may be offered and opened: the three administration screens need their right and are never offered to collaborators. */
export function ecranAutorise(ecran: IdEcran, ctx: ContexteDroits): boolean {
  switch (ecran) {
    case 'parametres':
      return !ctx.modeCollaborateur && ctx.droits.peutGererParametres;
    case 'equipe':
      return !ctx.modeCollaborateur && ctx.droits.peutGererEquipe;
    case 'journal':
      return !ctx.modeCollaborateur && ctx.droits.peutVoirAudit;
    default:
      return true;
  }
}

/** The location the user is on now. */
export function emplacementCourant(etat: EtatNavigation): Emplacement {
  if (etat.ecran === 'module') return { ecran: 'module', moduleId: etat.moduleId };
  if (etat.ecran === 'projet' && etat.projetId !== null) return { ecran: 'projet', projetId: etat.projetId };
  return { ecran: etat.ecran };
}

function memeEmplacement(a: Emplacement, b: Emplacement): boolean {
  return a.ecran === b.ecran && a.moduleId === b.moduleId && a.projetId === b.projetId;
}

function destination(etat: EtatNavigation, action: Exclude<ActionNavigation, { type: 'retour' }>): Emplacement {
  if (action.type === 'module') return { ecran: 'module', moduleId: action.moduleId };
  if (action.type === 'projet') return { ecran: 'projet', projetId: action.projetId };
  return action.ecran === 'module' ? { ecran: 'module', moduleId: etat.moduleId } : { ecran: action.ecran };
}

function aller(etat: EtatNavigation, vers: Emplacement, historique: Emplacement[]): EtatNavigation {
  return {
    ...etat,
    ecran: vers.ecran,
    moduleId: vers.moduleId ?? etat.moduleId,
    projetId: vers.projetId ?? etat.projetId,
    ficheARouvrir: vers.ficheId ?? null,
    historique,
    vueModule: 'liste',
    formulaireModifie: false,
    navigationEnAttente: null,
    menuModulesOuvert: false,
    menuPlusOuvert: false,
  };
}

/**
 * Opens a module or a screen, or goes back. A refused screen returns the same object, so callers can
 * tell nothing happened; leaving a form with unsaved changes closes the menus and keeps the action pending.
 */
export function naviguer(etat: EtatNavigation, action: ActionNavigation, ctx: ContexteDroits): EtatNavigation {
  if (action.type === 'ecran' && !ecranAutorise(action.ecran, ctx)) return etat;
  if (etat.formulaireModifie) {
    return { ...etat, navigationEnAttente: action, menuModulesOuvert: false, menuPlusOuvert: false };
  }
  if (action.type === 'retour') return depiler(etat, ctx);
  const vers = destination(etat, action);
  // Leaving a record's sheet for its project's page: going back opens the sheet again.
  const depuisFiche = action.type === 'projet' && etat.ecran === 'module' ? action.depuisFiche : undefined;
  const ici = depuisFiche ? { ...emplacementCourant(etat), ficheId: depuisFiche } : emplacementCourant(etat);
  let historique = etat.historique;
  if (action.type === 'ecran' && (action.reinitialiser || action.ecran === 'accueil')) {
    historique = [];
  } else if (!memeEmplacement(ici, vers)) {
    historique = [...etat.historique, ici].slice(-TAILLE_MAX_HISTORIQUE);
  }
  return aller(etat, vers, historique);
}

/** Answer to the unsaved-changes guard: stay on the form (drop the action) or leave without saving (run it). */
export function repondreGarde(etat: EtatNavigation, quitter: boolean, ctx: ContexteDroits): EtatNavigation {
  const action = etat.navigationEnAttente;
  if (!action) return etat;
  if (!quitter) return { ...etat, navigationEnAttente: null };
  return naviguer({ ...etat, formulaireModifie: false, navigationEnAttente: null }, action, ctx);
}

/** What the back action does first; null means: offer it to the module screen, then `depiler`. */
export type EtapeRetour =
  | 'fermer-calendrier'
  | 'annuler-garde'
  | 'fermer-sauvegarde'
  | 'effacer-conflits'
  | 'fermer-menus'
  | 'evenement-module'
  | 'depiler';

/** The first back step that applies to what is open on screen, before the module event and the history. */
export function etapeRetour(s: {
  calendrierOuvert: boolean;
  navigationEnAttente: boolean;
  sauvegardeOuverte: boolean;
  conflitsEnAttente: boolean;
  menuOuvert: boolean;
}): Exclude<EtapeRetour, 'evenement-module' | 'depiler'> | null {
  if (s.calendrierOuvert) return 'fermer-calendrier';
  if (s.navigationEnAttente) return 'annuler-garde';
  if (s.sauvegardeOuverte) return 'fermer-sauvegarde';
  if (s.conflitsEnAttente) return 'effacer-conflits';
  if (s.menuOuvert) return 'fermer-menus';
  return null;
}

/**
 * Goes back to the last location of the history; with an empty history, to "accueil" unless already
 * there (then the same object). With `ctx`, locations the user may no longer open are skipped.
 */
export function depiler(etat: EtatNavigation, ctx?: ContexteDroits): EtatNavigation {
  const historique = [...etat.historique];
  let precedent = historique.pop();
  while (precedent && ctx && !ecranAutorise(precedent.ecran, ctx)) precedent = historique.pop();
  if (precedent) return aller(etat, precedent, historique);
  if (etat.ecran === 'accueil') return etat;
  return aller(etat, { ecran: 'accueil' }, []);
}

/** Opens or closes the modules menu; the "Plus" menu closes. */
export function basculerMenuModules(etat: EtatNavigation): EtatNavigation {
  return { ...etat, menuModulesOuvert: !etat.menuModulesOuvert, menuPlusOuvert: false };
}

/** Opens or closes the "Plus" menu; the modules menu closes. */
export function basculerMenuPlus(etat: EtatNavigation): EtatNavigation {
  return { ...etat, menuPlusOuvert: !etat.menuPlusOuvert, menuModulesOuvert: false };
}

/** Closes both menus (same object when none is open). */
export function fermerMenus(etat: EtatNavigation): EtatNavigation {
  if (!etat.menuModulesOuvert && !etat.menuPlusOuvert) return etat;
  return { ...etat, menuModulesOuvert: false, menuPlusOuvert: false };
}

/** Collapses or restores the side bar. */
export function basculerBarreLaterale(etat: EtatNavigation): EtatNavigation {
  return { ...etat, barreLateraleRepliee: !etat.barreLateraleRepliee };
}

/** Stores the module screen's view (same object when unchanged). */
export function fixerVueModule(etat: EtatNavigation, vueModule: VueModule): EtatNavigation {
  return etat.vueModule === vueModule ? etat : { ...etat, vueModule };
}

/** Stores the module form's unsaved-changes flag (same object when unchanged). */
export function fixerFormulaireModifie(etat: EtatNavigation, formulaireModifie: boolean): EtatNavigation {
  return etat.formulaireModifie === formulaireModifie ? etat : { ...etat, formulaireModifie };
}

/** Switches training mode on or off; it stays across navigation (same object when unchanged). */
export function fixerModeFormation(etat: EtatNavigation, modeFormation: boolean): EtatNavigation {
  return etat.modeFormation === modeFormation ? etat : { ...etat, modeFormation };
}

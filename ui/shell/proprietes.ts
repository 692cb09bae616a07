import type { IdEcran } from './ecrans';
import type { ContexteDroits } from './navigation';
import type { Theme } from '../core/theme';

/** What every navigation surface (menus, side bar, bottom bar) needs from the shell. */
export interface PropsNavigation {
  ecran: IdEcran;
  moduleId: string;
  ctx: ContexteDroits;
  onModule: (moduleId: string) => void;
  /** `reinitialiser` empties the history, as the "Tableau de bord" entries do. */
  onEcran: (ecran: IdEcran, reinitialiser?: boolean) => void;
}

/** The menus also carry the theme toggle and the session button. */
export interface PropsMenu extends PropsNavigation {
  theme: Theme;
  onTheme: () => void;
  onVerrouiller: () => void;
  onFermer: () => void;
}

/** The entry of the current screen, or of the current module, is highlighted. */
export function estActif(p: Pick<PropsNavigation, 'ecran' | 'moduleId'>, ecran: IdEcran, moduleId?: string): boolean {
  return p.ecran === ecran && (ecran !== 'module' || p.moduleId === moduleId);
}

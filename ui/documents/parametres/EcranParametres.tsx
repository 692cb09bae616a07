// Settings screen: organisation identity, document visuals, display of forms and example data.
import type { PreferencesAffichage } from '../../core/preferences';
import type { StructureOrganisation } from '../organisation';

export interface ProprietesEcranParametres {
  /** The shell's in-memory identity. */
  structure: StructureOrganisation;
  /** Replaces the shell's in-memory identity (typing, saves, imports). */
  onStructure: (structure: StructureOrganisation) => void;
  /** `identifiant` of the signed-in account, written in the journal. */
  acteur: string;
  telephone: boolean;
  /** Display preferences of forms; the shell applies and stores what onPreferences gives. */
  preferences: PreferencesAffichage;
  onPreferences: (preferences: PreferencesAffichage) => void;
  /** Example data was generated or erased: the shell refreshes its counters. */
  onExemplesModifies: () => void;
  /** Given while the LAN server runs: publishes a fresh snapshot after a save. */
  publierSnapshot?: () => Promise<unknown>;
}

export function EcranParametres(_: ProprietesEcranParametres) {
  return <section data-testid="ecran-parametres" />;
}

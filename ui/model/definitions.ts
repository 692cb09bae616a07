// The five business modules, and the pure operations every screen derives from them.
import { module1 } from './definitions/module1';
import { module2 } from './definitions/module2';
import { module3 } from './definitions/module3';
import { module4 } from './definitions/module4';
import { module5 } from './definitions/module5';
import type { DefinitionModule } from './definitions/types';

export type {
  DefinitionChamp,
  DefinitionModule,
  DocumentModule,
  Indicateur,
  TypeChamp,
  ValeurIndicateur,
  Valeurs,
} from './definitions/types';
export {
  appliquerCalculs,
  codeAutomatique,
  evaluerIndicateurs,
  fichesPourIndicateurs,
  jourDe,
  nombreOperande,
  type Somme,
  sommeExacte,
  valeursParDefaut,
} from './definitions/calculs';

/** In menu order; the first is opened when no module was chosen. */
export const MODULES: readonly DefinitionModule[] = [module1, module2, module3, module4, module5];

/** The module with this id, or the first module when none has it. */
export function moduleParId(id: string | null | undefined): DefinitionModule {
  return MODULES.find((m) => m.id === id) ?? MODULES[0];
}

/** The module whose records live in this store, if any. */
export function moduleParTable(table: string): DefinitionModule | undefined {
  return MODULES.find((m) => m.table === table);
}

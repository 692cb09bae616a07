// Which records the module screen lists: the local store (real or training records), or the copy of
// the owner's stores that a collaborator's page received.
import { lireTout } from '../../core/base';
import type { FicheModule } from '../../core/fiches';
import type { DefinitionModule, Valeurs } from '../../model/definitions';
import { ordreDeBase } from '../liste';

export type TablesExternes = Readonly<Record<string, readonly Valeurs[]>>;

export interface DonneesModule {
  fiches: FicheModule[];
  /** Records of every store a reference field names, for the form's suggestions. */
  references: Record<string, Valeurs[]>;
}

/** Stores named by the module's reference fields, each once. */
export function tablesReferencees(def: DefinitionModule): string[] {
  const tables = def.champs.flatMap((c) => (c.type === 'reference' && c.reference ? [c.reference] : []));
  return [...new Set(tables)];
}

/**
 * Collaborator mode (external tables, outside training) lists the received copy without training
 * records; otherwise the local store's records of the current mode. A referenced store that cannot
 * be read gives no suggestions rather than no list.
 */
export async function chargerDonnees(
  def: DefinitionModule,
  formation: boolean,
  tablesExternes?: TablesExternes,
): Promise<DonneesModule> {
  const externes = tablesExternes && !formation ? tablesExternes : null;
  const duMode = (f: Valeurs) => (externes ? f.est_formation !== true : (f.est_formation === true) === formation);
  const lireTable = async (table: string): Promise<Valeurs[]> =>
    (externes ? [...(externes[table] ?? [])] : await lireTout<Valeurs>(table)).filter(duMode);
  const fiches = ordreDeBase(await lireTable(def.table)) as FicheModule[];
  const references: Record<string, Valeurs[]> = {};
  for (const table of tablesReferencees(def)) {
    references[table] = await lireTable(table).catch(() => []);
  }
  return { fiches, references };
}

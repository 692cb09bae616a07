// Reads the records the dashboard's "À faire" is drawn from: the local stores, or the copy of the
// owner's stores a collaborator's page received (outside training mode, as the module lists do).
import { useEffect, useState } from 'preact/hooks';
import { lireToutEnsemble } from '../../core/base';
import { type AFaire, calculerAFaire, TABLES_ECHEANCES } from '../../core/echeances';
import { maintenant } from '../../core/horloge';
import type { Valeurs } from '../../model/definitions';

export type TablesLues = Readonly<Record<string, readonly Valeurs[]>>;

export async function lireAFaire(formation: boolean, tablesExternes?: TablesLues): Promise<AFaire> {
  const externes = tablesExternes && !formation ? tablesExternes : null;
  let tables: TablesLues;
  if (externes) {
    tables = externes;
  } else {
    const lues = (await lireToutEnsemble(TABLES_ECHEANCES)) as Valeurs[][];
    tables = Object.fromEntries(TABLES_ECHEANCES.map((t, i) => [t, lues[i]]));
  }
  return calculerAFaire(tables, maintenant(), formation);
}

/** The due lines, read again whenever `version` changes; an error text when they cannot be read. */
export function useAFaire(
  formation: boolean,
  tablesExternes: TablesLues | undefined,
  version: unknown,
): { aFaire: AFaire | null; erreur: string | null } {
  const [etat, setEtat] = useState<{ aFaire: AFaire | null; erreur: string | null }>({ aFaire: null, erreur: null });
  useEffect(() => {
    let actif = true;
    lireAFaire(formation, tablesExternes).then(
      (aFaire) => actif && setEtat({ aFaire, erreur: null }),
      (e) => {
        const raison = e instanceof Error ? e.message : String(e);
        if (actif) setEtat({ aFaire: null, erreur: `Lecture des échéances impossible : ${raison}` });
      },
    );
    return () => {
      actif = false;
    };
  }, [formation, tablesExternes, version]);
  return etat;
}

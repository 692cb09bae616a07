// Reads the records the dashboard's "À faire" and its projects are drawn from: the local stores, or
// the copy of the owner's stores a collaborator's page received (outside training mode, as the
// module lists do).
import { useEffect, useState } from 'preact/hooks';
import { lireToutEnsemble } from '../../core/base';
import { type AFaire, calculerAFaire, TABLES_ECHEANCES } from '../../core/echeances';
import { maintenant } from '../../core/horloge';
import { type ProjetEnCours, projetsEnCours } from '../../core/projet';
import { MODULES, type Valeurs } from '../../model/definitions';

export type TablesLues = Readonly<Record<string, readonly Valeurs[]>>;

export interface Accueil {
  aFaire: AFaire;
  projets: ProjetEnCours[];
}

export async function lireAccueil(formation: boolean, tablesExternes?: TablesLues): Promise<Accueil> {
  const externes = tablesExternes && !formation ? tablesExternes : null;
  let tables: TablesLues;
  if (externes) {
    tables = externes;
  } else {
    const lues = (await lireToutEnsemble(TABLES_ECHEANCES)) as Valeurs[][];
    tables = Object.fromEntries(TABLES_ECHEANCES.map((t, i) => [t, lues[i]]));
  }
  return {
    aFaire: calculerAFaire(tables, maintenant(), formation),
    projets: projetsEnCours(tables[MODULES[0].table] ?? [], formation),
  };
}

export const lireAFaire = async (formation: boolean, tablesExternes?: TablesLues): Promise<AFaire> =>
  (await lireAccueil(formation, tablesExternes)).aFaire;

/** The due lines and the projects, read again whenever `version` changes; an error text when they cannot be read. */
export function useAccueil(
  formation: boolean,
  tablesExternes: TablesLues | undefined,
  version: unknown,
): { accueil: Accueil | null; erreur: string | null } {
  const [etat, setEtat] = useState<{ accueil: Accueil | null; erreur: string | null }>({ accueil: null, erreur: null });
  useEffect(() => {
    let actif = true;
    lireAccueil(formation, tablesExternes).then(
      (accueil) => actif && setEtat({ accueil, erreur: null }),
      (e) => {
        const raison = e instanceof Error ? e.message : String(e);
        if (actif) setEtat({ accueil: null, erreur: `Lecture des échéances impossible : ${raison}` });
      },
    );
    return () => {
      actif = false;
    };
  }, [formation, tablesExternes, version]);
  return etat;
}

// Reads the records the dashboard's "À faire" and its projects are drawn from: the local stores, or
// the copy of the owner's stores a collaborator's page received (outside training mode, as the
// module lists do).
import { useEffect, useState } from 'preact/hooks';
import { lireToutEnsemble } from '../../core/base';
import { type AFaire, calculerAFaire, TABLES_ECHEANCES } from '../../core/echeances';
import { maintenant } from '../../core/horloge';
import { type ProjetEnCours, projetsEnCours } from '../../core/projet';
import { jourDe, MODULES, type Valeurs } from '../../model/definitions';

export type TablesLues = Readonly<Record<string, readonly Valeurs[]>>;

export interface DonneesAccueil {
  aFaire: AFaire;
  projets: ProjetEnCours[];
}

async function lireTables(): Promise<TablesLues> {
  const lues = (await lireToutEnsemble(TABLES_ECHEANCES)) as Valeurs[][];
  return Object.fromEntries(TABLES_ECHEANCES.map((t, i) => [t, lues[i]]));
}

// The records last read and the data version they were read at: reading tens of thousands of
// records takes seconds, so a visit with no write since reuses them.
let dernier: { version: unknown; tables: Promise<TablesLues> } | null = null;

function tablesCourantes(version: unknown): Promise<TablesLues> {
  if (version === undefined) return lireTables();
  if (dernier?.version !== version) {
    const tables = lireTables();
    dernier = { version, tables };
    // A failed read is tried again at the next visit.
    tables.catch(() => {
      if (dernier?.tables === tables) dernier = null;
    });
    return tables;
  }
  return dernier.tables;
}

// The lines last worked out, and from what: the same records, mode and day give the same lines, so
// a visit on the same day with nothing written only draws them.
let calcul: { tables: TablesLues; formation: boolean; jour: string; donnees: DonneesAccueil } | null = null;

/** The due lines and the projects; with a data version, records read at that version are reused. */
export async function lireAccueil(formation: boolean, tablesExternes?: TablesLues, version?: unknown): Promise<DonneesAccueil> {
  const externes = tablesExternes && !formation ? tablesExternes : null;
  const tables = externes ?? (await tablesCourantes(version));
  const instant = maintenant();
  const jour = jourDe(instant);
  if (calcul?.tables === tables && calcul.formation === formation && calcul.jour === jour) return calcul.donnees;
  const donnees = {
    aFaire: calculerAFaire(tables, instant, formation),
    projets: projetsEnCours(tables[MODULES[0].table] ?? [], formation),
  };
  calcul = { tables, formation, jour, donnees };
  return donnees;
}

export const lireAFaire = async (formation: boolean, tablesExternes?: TablesLues): Promise<AFaire> =>
  (await lireAccueil(formation, tablesExternes)).aFaire;

/** The due lines and the projects, worked out again whenever `version` changes; an error text when they cannot be read. */
export function useAccueil(
  formation: boolean,
  tablesExternes: TablesLues | undefined,
  version: unknown,
): { accueil: DonneesAccueil | null; erreur: string | null } {
  const [etat, setEtat] = useState<{ accueil: DonneesAccueil | null; erreur: string | null }>({ accueil: null, erreur: null });
  useEffect(() => {
    let actif = true;
    lireAccueil(formation, tablesExternes, version).then(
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

// Reads what the project page shows: on the owner's device the project, then only the records that
// name it, through each store's index on the project field; in a collaborator's page the copy of
// the owner's stores it received (outside training mode, as the module lists do).
import { useEffect, useState } from 'preact/hooks';
import { lire, lireParIndex } from '../core/base';
import { maintenant } from '../core/horloge';
import { clesProjet, type ResumeProjet, resumerProjet, TABLES_DU_PROJET } from '../core/projet';
import { MODULES, type Valeurs } from '../model/definitions';

export type TablesLues = Readonly<Record<string, readonly Valeurs[]>>;

const TABLE_PROJETS = MODULES[0].table;

/** The project's summary, or null when no project of this mode has this id. */
export async function lireProjet(id: string, formation: boolean, tablesExternes?: TablesLues): Promise<ResumeProjet | null> {
  const externes = tablesExternes && !formation ? tablesExternes : null;
  const duMode = (f: Valeurs | undefined) => f !== undefined && (f.est_formation === true) === formation;
  if (externes) {
    const projet = externes[TABLE_PROJETS]?.find((f) => f.id === id);
    return duMode(projet) ? resumerProjet(projet as Valeurs, externes, maintenant(), false) : null;
  }
  const projet = await lire<Valeurs>(TABLE_PROJETS, id);
  if (!duMode(projet)) return null;
  const lues = (await lireParIndex(TABLES_DU_PROJET, 'code_projet', clesProjet(projet as Valeurs))) as Valeurs[][];
  const tables = Object.fromEntries(TABLES_DU_PROJET.map((t, i) => [t, lues[i]]));
  return resumerProjet(projet as Valeurs, tables, maintenant(), formation);
}

export type EtatLecture =
  | { etat: 'lecture' }
  | { etat: 'absent' }
  | { etat: 'erreur'; message: string }
  | { etat: 'pret'; resume: ResumeProjet };

/** The project's summary, read again whenever `version` changes. */
export function useProjet(id: string, formation: boolean, tablesExternes: TablesLues | undefined, version: unknown): EtatLecture {
  const [etat, setEtat] = useState<EtatLecture>({ etat: 'lecture' });
  useEffect(() => {
    let actif = true;
    lireProjet(id, formation, tablesExternes).then(
      (resume) => actif && setEtat(resume ? { etat: 'pret', resume } : { etat: 'absent' }),
      (e) => {
        const raison = e instanceof Error ? e.message : String(e);
        if (actif) setEtat({ etat: 'erreur', message: `Lecture du projet impossible : ${raison}` });
      },
    );
    return () => {
      actif = false;
    };
  }, [id, formation, tablesExternes, version]);
  return etat;
}

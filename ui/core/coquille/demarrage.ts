// What the shell reads once at page start, before it shows anything but the loading line.
import { MODULES } from '../../modules/definitions';
import { lire, lireTout } from '../base';
import { type DecisionAffichage, decisionApresDemarrage } from '../demarrage';
import { lireStructure, type StructureOrganisation, structureParDefaut } from '../../documents/organisation';
import { detecterModeCollaborateur, type ResultatDetection } from '../../lan/collaborateur';
import { hotePresent } from '../../lan/hote/detection';
import { type EtatServeurWifi, lireEtatServeurWifi } from '../../lan/hote/wifi';

export type Compteurs = Readonly<Record<string, number>>;

export interface Demarrage {
  decision: DecisionAffichage;
  modeCollaborateur: boolean;
  inviteParam?: string;
  structure: StructureOrganisation;
  /** LAN server state when a host carries the page; the owner's relay will need it. */
  etatWifi: EtatServeurWifi | null;
  compteurs: Compteurs;
  /** Shown in a banner: an empty dashboard must not pass for lost data. */
  erreurBase: string | null;
}

const texteErreur = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Records of each module outside training mode, examples included. */
export async function lireCompteurs(): Promise<Compteurs> {
  const paires = await Promise.all(
    MODULES.map(async (m) => {
      const fiches = await lireTout<{ est_formation?: unknown }>(m.table);
      return [m.id, fiches.filter((f) => f.est_formation !== true).length] as const;
    }),
  );
  return Object.fromEntries(paires);
}

export async function demarrer(
  detecter: () => Promise<ResultatDetection> = detecterModeCollaborateur,
): Promise<Demarrage> {
  const detection = await detecter().catch((): ResultatDetection => ({ estSecondaire: false }));
  const modeCollaborateur = detection.estSecondaire;
  let structure = structureParDefaut();
  let compteurs: Compteurs = {};
  let erreurBase: string | null = null;
  // The host and the database are asked at once: the boot waits for the slower of the two only.
  const lectureWifi = hotePresent() ? lireEtatServeurWifi().catch(() => null) : Promise.resolve(null);
  // A collaborator's browser keeps no data of its own: everything comes from the owner's server.
  if (!modeCollaborateur) {
    try {
      const [stockee, lus] = await Promise.all([
        lire<{ valeur?: unknown }>('parametres', 'structure'),
        lireCompteurs(),
      ]);
      structure = lireStructure(stockee?.valeur);
      compteurs = lus;
    } catch (e) {
      erreurBase = `Lecture de la base locale impossible : ${texteErreur(e)}`;
    }
  }
  const etatWifi = await lectureWifi;
  // Owner accounts and the collaborator sign-in do not exist yet: the owner's device counts as one
  // unlocked account (the main layout as "proprietaire") and a collaborator is never signed in.
  const decision = decisionApresDemarrage({
    modeCollaborateur,
    collaborateurConnecte: false,
    nombreComptes: 1,
    verrouille: false,
  });
  return {
    decision,
    modeCollaborateur,
    ...(detection.inviteParam ? { inviteParam: detection.inviteParam } : {}),
    structure,
    etatWifi,
    compteurs,
    erreurBase,
  };
}

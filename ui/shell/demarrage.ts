// What the shell reads once at page start, before it shows anything but the loading line.
import {
  type Compte,
  effacerSession,
  type EtatSession,
  lireComptes,
  lireSession,
  RAISON_DEMARRAGE,
  sessionAuDemarrage,
} from '../accounts';
import { chargerConflits } from '../backup';
import { MODULES } from '../model/definitions';
import { lire, lireTout } from '../core/base';
import { lireStructure, type StructureOrganisation, structureParDefaut } from '../documents';
import { detecterModeCollaborateur, type ResultatDetection } from '../lan';
import { hotePresent } from '../core/hote/detection';
import { type EtatServeurWifi, lireEtatServeurWifi } from '../core/hote/wifi';

export type Compteurs = Readonly<Record<string, number>>;

export interface Demarrage {
  modeCollaborateur: boolean;
  inviteParam?: string;
  /** The LAN server's information, when a collaborator page got it. */
  serveur?: unknown;
  /** Accounts of the owner's device; null when they could not be read. */
  comptes: Compte[] | null;
  /** Who is current and whether the lock screen shows; with the accounts, it decides what the page shows. */
  session: EtatSession;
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
  let comptes: Compte[] | null = [];
  let compteurs: Compteurs = {};
  let erreurBase: string | null = null;
  // The host and the database are asked at once: the boot waits for the slower of the two only.
  const lectureWifi = hotePresent() ? lireEtatServeurWifi().catch(() => null) : Promise.resolve(null);
  // A collaborator's browser keeps no data of its own: everything comes from the owner's server.
  if (!modeCollaborateur) {
    try {
      const [lus, stockee, nombres] = await Promise.all([
        lireComptes(),
        lire<{ valeur?: unknown }>('parametres', 'structure'),
        lireCompteurs(),
        // Sync conflicts left unresolved wait in the queue again; an unreadable list is no reason to stop.
        chargerConflits().catch(() => {}),
      ]);
      comptes = lus;
      structure = lireStructure(stockee?.valeur);
      compteurs = nombres;
    } catch (e) {
      comptes = null;
      erreurBase = `Lecture de la base locale impossible : ${texteErreur(e)}`;
    }
  }
  const etatWifi = await lectureWifi;
  const session: EtatSession =
    comptes === null
      ? { compteCourant: null, verrouille: true, raisonVerrouillage: RAISON_DEMARRAGE }
      : sessionAuDemarrage(comptes, lireSession());
  if (session.verrouille) effacerSession(); // a key naming no active account is of no use
  return {
    modeCollaborateur,
    ...(detection.inviteParam ? { inviteParam: detection.inviteParam } : {}),
    ...(detection.serveur ? { serveur: detection.serveur } : {}),
    comptes,
    session,
    structure,
    etatWifi,
    compteurs,
    erreurBase,
  };
}

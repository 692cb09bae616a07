// The owner's relay: hands the LAN server a snapshot of the owner's data, replays the operations
// collaborators sent, and pushes again when something changed.
import { lire, lireDernierJournal, lireTout, transactionEcriture } from '../core/base';
import { enregistrerFiche, lireTombstones, supprimerFiches } from '../core/fiches';
import { identiteApplication } from '../core/identite';
import {
  type EtatServeurWifi,
  type OperationWifi,
  pousserSnapshotWifi,
  type ResultatTirage,
  tirerMutationsWifi,
} from '../core/hote/wifi';
import { MODULES } from '../model/definitions';
import { lireStructure } from '../documents';
import { CLE_INVITATIONS, type Invitation } from './invitations';

/** Operations that failed to replay, kept for the next cycles (in `meta`, so a reload keeps them). */
export const CLE_OPERATIONS_EN_ECHEC = 'operations_wifi_en_echec';
// A bound on what is kept: an operation that can never be replayed must not grow the list forever.
const MAX_EN_ECHEC = 1000;

export async function lireInvitations(): Promise<Invitation[]> {
  const entree = await lire<{ valeur?: unknown }>('meta', CLE_INVITATIONS);
  return Array.isArray(entree?.valeur) ? (entree.valeur as Invitation[]) : [];
}

export function ecrireInvitations(liste: readonly Invitation[]): Promise<void> {
  return transactionEcriture(['meta'], async (tx) => {
    await tx.objectStore('meta').put({ cle: CLE_INVITATIONS, valeur: liste });
  });
}

/** The snapshot's JSON text: every non-training record, accounts, invitations, tombstones, identity. */
export async function construireSnapshot(invitationsEnMemoire: readonly Invitation[] = []): Promise<string> {
  const [comptes, entreeInvitations, tombstones, structure, ...listes] = await Promise.all([
    lireTout('comptes'),
    lire<{ valeur?: unknown }>('meta', CLE_INVITATIONS),
    lireTombstones(),
    lire<{ valeur?: unknown }>('parametres', 'structure'),
    ...MODULES.map((m) => lireTout<{ est_formation?: unknown }>(m.table)),
  ]);
  const invitations = (
    Array.isArray(entreeInvitations?.valeur) ? entreeInvitations.valeur : invitationsEnMemoire
  ) as Invitation[];
  const tables: Record<string, unknown[]> = {};
  MODULES.forEach((m, i) => {
    tables[m.table] = listes[i].filter((f) => f.est_formation !== true);
  });
  return JSON.stringify({
    app_nom: identiteApplication.nom,
    app_version: identiteApplication.version,
    identifiant_paquet: identiteApplication.identifiantPaquet,
    structure: lireStructure(structure?.valeur),
    comptes,
    invitations: invitations.map((inv) => ({
      ...inv,
      expire_le_ms: typeof inv.expire_le_ms === 'number' ? inv.expire_le_ms : Date.parse(inv.expire_le),
    })),
    tables,
    tombstones,
  });
}

/**
 * A cheap mark of what the snapshot holds: every record write or deletion appends a journal entry,
 * so the last entry with the accounts, invitations and identity (all small) tells whether a push
 * is needed without reading every record.
 */
async function marqueDonnees(): Promise<string> {
  const [journal, comptes, invitations, structure] = await Promise.all([
    lireDernierJournal<{ id?: unknown; hash_courant?: unknown }>(),
    lireTout('comptes'),
    lire('meta', CLE_INVITATIONS),
    lire('parametres', 'structure'),
  ]);
  return JSON.stringify([journal?.id, journal?.hash_courant, comptes, invitations, structure]);
}

/** Replays one pulled operation into the owner's store; false when it is not one the relay knows. */
export async function rejouerOperation(op: OperationWifi): Promise<boolean> {
  const utilisateur = op.utilisateur || 'collab_wifi';
  if (op.type === 'upsert' && op.record && op.table) {
    await enregistrerFiche(op.table, op.record, utilisateur, false);
    return true;
  }
  if (op.type === 'delete' && op.id && op.table) {
    await supprimerFiches(op.table, [op.id], utilisateur);
    return true;
  }
  return false;
}

export interface DependancesRelais {
  tirer: () => Promise<ResultatTirage>;
  pousser: (snapshotJson: string) => Promise<unknown>;
  rejouer: (op: OperationWifi) => Promise<boolean>;
}

const dependancesReelles: DependancesRelais = {
  tirer: tirerMutationsWifi,
  pousser: pousserSnapshotWifi,
  rejouer: rejouerOperation,
};

/** What one cycle did, for the team screen and the counters. */
export interface BilanCycle {
  rejouees: number;
  enEchec: number;
  comptesModifies: boolean;
  pousse: boolean;
  sessions?: EtatServeurWifi['sessions'];
  revision?: number;
}

export interface Relais {
  /** One cycle; null when another is running. Failures of the pull or the push end it silently. */
  cycle(forcerPoussee?: boolean): Promise<BilanCycle | null>;
  /** Forget the last push, so the next cycle pushes (a new server start). */
  oublierPoussee(): void;
}

export function creerRelais(dep: DependancesRelais = dependancesReelles): Relais {
  let enCours = false;
  let derniereMarque: string | null = null;

  async function cycle(forcerPoussee = false): Promise<BilanCycle | null> {
    if (enCours) return null;
    enCours = true;
    const debut = performance.now();
    let pousse = false;
    try {
      const tirage = await dep.tirer();
      // Operations that failed before are older than those just pulled: they go first.
      const anciennes = await lire<{ valeur?: unknown }>('meta', CLE_OPERATIONS_EN_ECHEC);
      const enAttente = [...(Array.isArray(anciennes?.valeur) ? (anciennes.valeur as OperationWifi[]) : [])];
      const aRejouer = [...enAttente, ...(tirage.mutations ?? [])];
      const echecs: OperationWifi[] = [];
      let rejouees = 0;
      // Each operation on its own: one that fails must not cost the others, which the server already handed over.
      for (const op of aRejouer) {
        try {
          if (await dep.rejouer(op)) rejouees++;
        } catch (e) {
          console.error('Opération Wi-Fi non rejouée', e);
          echecs.push(op);
        }
      }
      if (echecs.length > 0 || enAttente.length > 0) {
        await transactionEcriture(['meta'], async (tx) => {
          await tx.objectStore('meta').put({ cle: CLE_OPERATIONS_EN_ECHEC, valeur: echecs.slice(-MAX_EN_ECHEC) });
        });
      }
      const comptesModifies = Array.isArray(tirage.comptes_maj) && tirage.comptes_maj.length > 0;
      if (comptesModifies) {
        await transactionEcriture(['comptes'], async (tx) => {
          for (const compte of tirage.comptes_maj ?? []) await tx.objectStore('comptes').put(compte);
        });
      }
      if (Array.isArray(tirage.invitations_maj)) await ecrireInvitations(tirage.invitations_maj as unknown as Invitation[]);

      const marque = await marqueDonnees();
      pousse = forcerPoussee || marque !== derniereMarque;
      if (pousse) {
        await dep.pousser(await construireSnapshot());
        derniereMarque = marque;
      }
      return {
        rejouees,
        enEchec: echecs.length,
        comptesModifies,
        pousse,
        sessions: tirage.sessions,
        revision: tirage.revision,
      };
    } catch (e) {
      console.error('Cycle du relais Wi-Fi interrompu', e);
      return null;
    } finally {
      enCours = false;
      // Kept in the page's performance timeline, where benchmarks read the cost of a cycle.
      performance.measure('mirelo-cycle-relais', { start: debut, detail: { pousse } });
    }
  }

  return {
    cycle,
    oublierPoussee: () => {
      derniereMarque = null;
    },
  };
}

// The owner's relay: hands the LAN server a snapshot of the owner's data, replays the operations
// collaborators sent, and pushes again when something changed.
import { lire, lireDernierJournal, lireJournal, lireTout, transactionEcriture } from '../core/base';
import { appliquerOperationRelayee, CLE_MARQUE_DONNEES, lireTombstones } from '../core/fiches';
import { identiteApplication } from '../core/identite';
import {
  type EtatServeurWifi,
  type FichesProprietaire,
  type OperationWifi,
  pousserFichesWifi,
  pousserSnapshotWifi,
  type ResultatTirage,
  tirerMutationsWifi,
} from '../core/hote/wifi';
import { MODULES } from '../model/definitions';
import { lireStructure } from '../documents';
import { CLE_INVITATIONS, fusionnerInvitations, type Invitation } from './invitations';

/** Operations that failed to replay, kept for the next cycles (in `meta`, so a reload keeps them). */
export const CLE_OPERATIONS_EN_ECHEC = 'operations_wifi_en_echec';
// A bound on what is kept: an operation that can never be replayed must not grow the list forever.
const MAX_EN_ECHEC = 1000;

export async function lireInvitations(): Promise<Invitation[]> {
  const entree = await lire<{ valeur?: unknown }>('meta', CLE_INVITATIONS);
  return Array.isArray(entree?.valeur) ? (entree.valeur as Invitation[]) : [];
}

/**
 * Changes the stored invitations in one transaction: a list the relay merges meanwhile is not
 * overwritten by one read before it.
 */
export function modifierInvitations(changer: (liste: Invitation[]) => Invitation[]): Promise<void> {
  return transactionEcriture(['meta'], async (tx) => {
    const entree = (await tx.objectStore('meta').get(CLE_INVITATIONS)) as { valeur?: unknown } | undefined;
    const liste = Array.isArray(entree?.valeur) ? (entree.valeur as Invitation[]) : [];
    await tx.objectStore('meta').put({ cle: CLE_INVITATIONS, valeur: changer(liste) });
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

interface Marque {
  journal: unknown;
  reste: string;
}

/**
 * A cheap mark of what the snapshot holds: every record write or deletion appends a journal entry,
 * and the writes that do not (a sync package import) raise the data mark, so these with the
 * accounts, invitations and identity (all small) tell whether a push is needed without reading
 * every record.
 */
async function marqueDonnees(): Promise<Marque> {
  const [journal, comptes, invitations, structure, marque] = await Promise.all([
    lireDernierJournal<{ id?: unknown; hash_courant?: unknown }>(),
    lireTout('comptes'),
    lire('meta', CLE_INVITATIONS),
    lire('parametres', 'structure'),
    lire('meta', CLE_MARQUE_DONNEES),
  ]);
  return { journal: journal?.id, reste: JSON.stringify([comptes, invitations, structure, marque]) };
}

const memeMarque = (a: Marque | null, b: Marque | null) =>
  a !== null && b !== null && a.journal === b.journal && a.reste === b.reste;

/**
 * The records the replayed operations wrote, when they are all that changed since `avant`: every
 * journal entry after it must be one of theirs. Else null, and the whole snapshot goes.
 */
async function fichesRejouees(ops: readonly OperationWifi[], avant: Marque): Promise<FichesProprietaire | null> {
  if (ops.length === 0 || avant.journal === undefined) return null;
  // One entry at most per operation: reading one more must reach the mark.
  const recentes = await lireJournal<{ id: unknown; utilisateur: string; action: string; cible: string }>({
    sens: 'desc',
    limite: ops.length + 1,
  });
  const fin = recentes.findIndex((e) => e.id === avant.journal);
  if (fin < 0) return null;
  const expliquee = (e: (typeof recentes)[number]) =>
    ops.some(
      (op) =>
        (op.utilisateur || 'collab_wifi') === e.utilisateur &&
        (op.type === 'upsert'
          ? (e.action === 'CREATION' || e.action === 'MODIFICATION') && e.cible === `${op.table}:${op.record.id}`
          : e.action === 'SUPPRESSION_GROUPEE' && e.cible === op.table),
    );
  if (!recentes.slice(0, fin).every(expliquee)) return null;

  const operations: FichesProprietaire['operations'] = [];
  for (const op of ops) {
    const id = op.type === 'upsert' ? String(op.record.id) : op.id;
    const record = await lire<Record<string, unknown>>(op.table, id);
    if (record && record.est_formation !== true) operations.push({ type: 'upsert', table: op.table, record });
    else operations.push({ type: 'delete', table: op.table, id });
  }
  return { operations, tombstones: await lireTombstones() };
}

/**
 * Replays one pulled operation into the owner's store, once whatever the server hands again (the
 * store keeps the applied op_uuids); false when it is not one the relay knows.
 */
export async function rejouerOperation(op: OperationWifi): Promise<boolean> {
  const utilisateur = op.utilisateur || 'collab_wifi';
  if (!op.op_uuid || !op.table || !(op.type === 'upsert' ? op.record : op.type === 'delete' && op.id)) return false;
  await appliquerOperationRelayee(op, utilisateur);
  return true;
}

export interface DependancesRelais {
  /** `acquitter`: the cursor of the last pull whose operations are all stored here. */
  tirer: (acquitter?: number) => Promise<ResultatTirage>;
  pousser: (snapshotJson: string) => Promise<unknown>;
  /** False when the host cannot take records alone. */
  pousserFiches: (fiches: FichesProprietaire) => Promise<boolean>;
  rejouer: (op: OperationWifi) => Promise<boolean>;
}

const dependancesReelles: DependancesRelais = {
  tirer: tirerMutationsWifi,
  pousser: pousserSnapshotWifi,
  pousserFiches: pousserFichesWifi,
  rejouer: rejouerOperation,
};

/** What one cycle did, for the team screen and the counters. */
export interface BilanCycle {
  rejouees: number;
  enEchec: number;
  comptesModifies: boolean;
  pousse: boolean;
  /** Only the replayed records went to the server, not the whole snapshot. */
  fichesSeules?: boolean;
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
  let derniereMarque: Marque | null = null;
  // Set once a pull's operations are committed here; the next pull acknowledges it.
  let aAcquitter: number | undefined;

  async function cycle(forcerPoussee = false): Promise<BilanCycle | null> {
    if (enCours) return null;
    enCours = true;
    const debut = performance.now();
    let pousse = false;
    let fichesSeules = false;
    try {
      const tirage = await dep.tirer(aAcquitter);
      // What the server holds, if nothing changed here since the last push.
      const avant = forcerPoussee || derniereMarque === null ? null : await marqueDonnees();
      // Operations that failed before are older than those just pulled: they go first.
      const anciennes = await lire<{ valeur?: unknown }>('meta', CLE_OPERATIONS_EN_ECHEC);
      const enAttente = [...(Array.isArray(anciennes?.valeur) ? (anciennes.valeur as OperationWifi[]) : [])];
      // The server hands an operation until it is acknowledged: once in this list is enough.
      const aRejouer = [...new Map([...enAttente, ...(tirage.mutations ?? [])].map((op) => [op.op_uuid, op])).values()];
      const echecs: OperationWifi[] = [];
      const reussies: OperationWifi[] = [];
      // Each operation on its own: one that fails must not cost the others, which the server already handed over.
      for (const op of aRejouer) {
        try {
          if (await dep.rejouer(op)) reussies.push(op);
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
      if (Array.isArray(tirage.invitations_maj)) {
        const recues = tirage.invitations_maj as unknown as Invitation[];
        await modifierInvitations((locales) => fusionnerInvitations(locales, recues));
      }
      // Everything the pull handed is stored: the next pull may let the server forget it.
      if (typeof tirage.curseur === 'number') aAcquitter = tirage.curseur;

      const marque = await marqueDonnees();
      pousse = forcerPoussee || !memeMarque(marque, derniereMarque);
      if (pousse) {
        // A collaborator's save changes a few records: those go alone, not the whole snapshot,
        // which with thousands of records would hold the owner's page for seconds.
        const fiches =
          avant && memeMarque(avant, derniereMarque) && marque.reste === avant.reste
            ? await fichesRejouees(reussies, avant)
            : null;
        fichesSeules = fiches !== null && (await dep.pousserFiches(fiches));
        if (!fichesSeules) await dep.pousser(await construireSnapshot());
        derniereMarque = marque;
      }
      return {
        rejouees: reussies.length,
        enEchec: echecs.length,
        comptesModifies,
        pousse,
        fichesSeules,
        sessions: tirage.sessions,
        revision: tirage.revision,
      };
    } catch (e) {
      console.error('Cycle du relais Wi-Fi interrompu', e);
      return null;
    } finally {
      enCours = false;
      // Kept in the page's performance timeline, where benchmarks read the cost of a cycle.
      performance.measure('mirelo-cycle-relais', { start: debut, detail: { pousse, fichesSeules } });
    }
  }

  return {
    cycle,
    oublierPoussee: () => {
      derniereMarque = null;
    },
  };
}

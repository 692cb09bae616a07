// Undo from a collaborator's page, end to end at unit level: the real collaborator session sends
// the undo's operations to a stand-in for the LAN server (its upsert and delete rules), and the
// owner's real relay replays them into the owner's store and pushes back what the server serves.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { lireJournal, lireTout, utiliserFabrique } from '../core/base';
import type { Annulation } from '../core/annulation';
import { nouvelUuid } from '../core/crypto';
import { enregistrerFiche, type FicheModule, lireTombstones, type Tombstone } from '../core/fiches';
import type { FichesProprietaire, OperationWifi } from '../core/hote/wifi';
import { utiliserFetchWifi } from '../lan/client';
import { creerSessionCollaborateur, type EtatCollaborateur } from '../lan/session';
import { moduleParTable, type Valeurs } from '../model/definitions';
import { creerRelais, rejouerOperation } from '../team/relais';
import { annulerParLeReseau } from './annulation';
import { demandeUpsert } from './formulaire';

const T = 'projets_vie';
const def = moduleParTable(T)!;
const INSTANT = '2026-03-01T09:00:00.000Z';

/** The server's rules for operations, as far as undo relies on them. */
function serveurFactice() {
  let tables: Record<string, Valeurs[]> = {};
  let tombstones: Tombstone[] = [];
  let mutations: OperationWifi[] = [];
  const appliquees = new Set<string>();

  function muter(corps: Record<string, unknown>): { status: number; corps: unknown } {
    const opUuid = String(corps.op_uuid);
    if (appliquees.has(opUuid)) return { status: 200, corps: { ok: true, idempotent: true } };
    const table = String(corps.table);
    const liste = (tables[table] ??= []);
    if (corps.type === 'delete') {
      const id = String(corps.id);
      appliquees.add(opUuid);
      tables[table] = liste.filter((f) => f.id !== id);
      tombstones = [...tombstones.filter((t) => t.id !== id), { table, id, deleted_at: INSTANT, deleted_by: 'awa' }];
      mutations.push({ op_uuid: opUuid, type: 'delete', table, id, utilisateur: 'awa' });
      return { status: 200, corps: { ok: true } };
    }
    const recu = corps.record as Valeurs;
    const i = liste.findIndex((f) => f.id === recu.id);
    const base = typeof corps.base_version === 'number' ? corps.base_version : undefined;
    let version = 1;
    let cree = INSTANT;
    if (i >= 0) {
      const actuelle = Number(liste[i].version_enregistrement ?? 1);
      if (base !== undefined && !corps.force && base < actuelle) {
        return { status: 409, corps: { ok: false, conflit: true, current: liste[i], erreur: 'Conflit de version.' } };
      }
      version = Math.max(actuelle, base ?? 0) + 1;
      cree = String(liste[i].cree_le);
    }
    appliquees.add(opUuid);
    const record = { ...recu, version_enregistrement: version, op_uuid: opUuid, cree_le: cree, modifie_le: INSTANT, est_formation: false };
    tables[table] = i >= 0 ? liste.map((f, j) => (j === i ? record : f)) : [...liste, record];
    tombstones = tombstones.filter((t) => !(t.table === table && t.id === recu.id));
    mutations.push({ op_uuid: opUuid, type: 'upsert', table, record, utilisateur: 'awa' });
    return { status: 200, corps: { ok: true, record } };
  }

  utiliserFetchWifi(async (url, init) => {
    const r =
      String(url) === '/api/wifi/mutate'
        ? muter(JSON.parse(String(init?.body)))
        : { status: 200, corps: { ok: true, compte: { identifiant: 'awa', role: 'gestionnaire' }, tables } };
    return new Response(JSON.stringify(r.corps), { status: r.status });
  });

  const relais = creerRelais({
    tirer: async () => {
      const tirees = mutations;
      mutations = [];
      return { mutations: tirees, sessions: [], revision: 1 };
    },
    pousser: async (texte) => {
      ({ tables, tombstones } = JSON.parse(texte));
    },
    pousserFiches: async (f: FichesProprietaire) => {
      for (const op of f.operations) {
        const id = op.type === 'upsert' ? op.record.id : op.id;
        const autres = (tables[op.table] ?? []).filter((r) => r.id !== id);
        tables[op.table] = op.type === 'upsert' ? [...autres, op.record] : autres;
      }
      tombstones = f.tombstones as Tombstone[];
      return true;
    },
    rejouer: rejouerOperation,
  });
  return { relais, tombstones: () => tombstones, table: () => tables[T] ?? [] };
}

let serveur: ReturnType<typeof serveurFactice>;
type Issue = { ok?: boolean; record?: Valeurs; conflit?: boolean; horsLigne?: boolean; message?: string };
let collab: { ecrire: (op: Record<string, unknown>) => Promise<Issue>; etat: () => EtatCollaborateur; rafraichir: () => Promise<void> };

beforeEach(async () => {
  utiliserFabrique(new IDBFactory());
  localStorage.clear();
  sessionStorage.clear();
  await enregistrerFiche(T, { id: 'a', nom_complet: 'Villa', statut: 'En cours' }, 'proprietaire');
  await enregistrerFiche(T, { id: 'b', nom_complet: 'Mariage' }, 'proprietaire');
  serveur = serveurFactice();
  await serveur.relais.cycle(true);
  let etat: EtatCollaborateur | null = null;
  const session = creerSessionCollaborateur((e) => {
    etat = e;
  });
  await session.ouvrir({ ok: true, token: 'jeton', compte: { identifiant: 'awa', role: 'gestionnaire' } });
  collab = {
    ecrire: (op) => session.ecrire(op as never),
    etat: () => etat as unknown as EtatCollaborateur,
    rafraichir: () => session.rafraichir(),
  };
  // 'a' last written by this collaborator: its op_uuid is one the server and the owner have applied.
  const demande = demandeUpsert(def, { ...copieCollab('a'), statut: 'Planifié' }, 1, nouvelUuid, INSTANT);
  await collab.ecrire({ ...demande });
  await serveur.relais.cycle();
  await collab.rafraichir();
});
afterEach(() => utiliserFetchWifi(null));

const tablesCollab = () => collab.etat().tables?.[T] ?? [];
const copieCollab = (id: string) => tablesCollab().find((f) => f.id === id)!;
const champs = (f: Valeurs | undefined) => f && Object.fromEntries(def.champs.map((c) => [c.cle, f[c.cle] ?? null]));
const proprietaire = async () => new Map((await lireTout<Valeurs>(T)).map((f) => [String(f.id), f]));

// Each kind of action, done from the collaborator's page as the module screen does it and
// relayed to the owner: the undo it offers.
const actions: Record<string, () => Promise<Annulation>> = {
  suppression: async () => {
    const fiches = [copieCollab('a') as FicheModule];
    await collab.ecrire({ type: 'delete', table: T, id: 'a' });
    return { type: 'suppression', table: T, fiches, tombstones: [], remplacees: [] };
  },
  import: async () => {
    const fiches: Valeurs[] = [];
    for (const nom of ['Importée 1', 'Importée 2']) {
      const demande = demandeUpsert(def, { nom_complet: nom, est_exemple: false }, undefined, nouvelUuid, INSTANT);
      fiches.push((await collab.ecrire({ ...demande })).record as Valeurs);
    }
    return { type: 'import', table: T, fiches };
  },
  modification: async () => {
    const avant = copieCollab('a');
    const demande = demandeUpsert(def, { ...avant, statut: 'Terminé', lieu_projet: 'Kintélé' }, Number(avant.version_enregistrement), nouvelUuid, INSTANT);
    const apres = (await collab.ecrire({ ...demande })).record as Valeurs;
    return { type: 'modification', table: T, avant, apres };
  },
};

describe('undo from a collaborator page, through the LAN operations', () => {
  test.each(['suppression', 'import', 'modification'])('undo of a %s gives the owner the state before it', async (type) => {
    const avant = await proprietaire();
    const annulation = await actions[type]();
    await serveur.relais.cycle();
    expect(await proprietaire()).not.toEqual(avant);

    const message = await annulerParLeReseau(annulation, tablesCollab(), collab.ecrire, nouvelUuid, INSTANT);
    expect(message).toMatch(/^(Suppression|Import|Modification) annulée? :/);
    await serveur.relais.cycle();
    await collab.rafraichir();

    const apres = await proprietaire();
    expect([...apres.keys()].sort()).toEqual([...avant.keys()].sort());
    for (const [id, f] of avant) expect(champs(apres.get(id))).toEqual(champs(f));
    // No tombstone left to delete the restored record anywhere, here or on the server.
    expect(await lireTombstones()).toEqual(type === 'import' ? expect.any(Array) : []);
    if (type !== 'import') expect(serveur.tombstones()).toEqual([]);
    expect(serveur.table().map((f) => f.id).sort()).toEqual([...avant.keys()].sort());
    // The collaborator's writes are journalled under their name, as ordinary creations, changes and deletions.
    expect((await lireJournal<{ utilisateur: string }>({ sens: 'desc', limite: 1 }))[0].utilisateur).toBe('awa');
  });

  // A page that has not polled since still sees the record as it was: the server refuses the undo's
  // upserts by their base version. A delete carries none, so an import is checked against the page's
  // copy only.
  test.each([
    ['suppression', true],
    ['import', false],
    ['modification', true],
  ])('undo of a %s changed by the owner since is refused (also before the page polls: %s)', async (type, avantLecture) => {
    const annulation = await actions[type]();
    await serveur.relais.cycle();
    const id = annulation.type === 'modification' ? 'a' : String(annulation.fiches[0].id);
    await enregistrerFiche(T, { id, nom_complet: 'Changée par le propriétaire' }, 'proprietaire');
    await serveur.relais.cycle();
    const ancienne = tablesCollab();
    for (const vue of avantLecture ? [ancienne, null] : [null]) {
      if (vue === null) await collab.rafraichir();
      const attendu = await proprietaire();
      const message = await annulerParLeReseau(annulation, vue ?? tablesCollab(), collab.ecrire, nouvelUuid, INSTANT);
      await serveur.relais.cycle();
      expect(message).toMatch(/^Annulation impossible : .* a changé depuis/);
      expect(await proprietaire()).toEqual(attendu);
    }
  });
});

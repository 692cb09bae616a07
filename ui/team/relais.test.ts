import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { lire, lireJournal, lireTout, utiliserFabrique } from '../core/base';
import { CLE_MARQUE_DONNEES, enregistrerFiche } from '../core/fiches';
import { importerPaquetSync } from '../backup/paquet';
import { CLE_INVITATIONS, fusionnerInvitations, type Invitation } from './invitations';
import type { FichesProprietaire, OperationWifi, ResultatTirage } from '../core/hote/wifi';
import { CLE_OPERATIONS_EN_ECHEC, construireSnapshot, creerRelais, modifierInvitations, rejouerOperation } from './relais';

beforeEach(() => utiliserFabrique(new IDBFactory()));

const upsert = (id: string, titre = id): OperationWifi => ({
  op_uuid: `op-${id}-${titre}`,
  type: 'upsert',
  table: 'projets_vie',
  record: { id, titre },
  utilisateur: 'awa',
});
const tirage = (mutations: OperationWifi[] = [], autres: Partial<ResultatTirage> = {}): ResultatTirage => ({
  mutations,
  sessions: [],
  revision: 1,
  ...autres,
});

function banc(tirages: ResultatTirage[], echoue: (op: OperationWifi) => boolean = () => false, fichesAcceptees = true) {
  const pousses: string[] = [];
  const fiches: FichesProprietaire[] = [];
  const relais = creerRelais({
    tirer: async () => tirages.shift() ?? tirage(),
    pousser: async (texte) => pousses.push(texte),
    pousserFiches: async (f) => {
      if (fichesAcceptees) fiches.push(f);
      return fichesAcceptees;
    },
    rejouer: async (op) => {
      if (echoue(op)) throw new Error('stockage plein');
      return rejouerOperation(op);
    },
  });
  return { relais, pousses, fiches };
}

describe('cycleRelais', () => {
  it('keeps replaying after one operation fails and retries it at the next cycle', async () => {
    let pannes = 1;
    const { relais } = banc([tirage([upsert('a'), upsert('b'), upsert('c')])], (op) => {
      if (op.type === 'upsert' && op.record.id === 'b' && pannes > 0) {
        pannes--;
        return true;
      }
      return false;
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const premier = await relais.cycle();
    expect(premier).toMatchObject({ rejouees: 2, enEchec: 1 });
    expect((await lireTout<{ id: string }>('projets_vie')).map((f) => f.id).sort()).toEqual(['a', 'c']);
    expect(await lire('meta', CLE_OPERATIONS_EN_ECHEC)).toMatchObject({ valeur: [{ op_uuid: 'op-b-b' }] });

    const second = await relais.cycle();
    expect(second).toMatchObject({ rejouees: 1, enEchec: 0 });
    expect((await lireTout<{ id: string }>('projets_vie')).map((f) => f.id).sort()).toEqual(['a', 'b', 'c']);
    const journal = await lireJournal<{ utilisateur: string }>({ sens: 'asc' });
    expect(journal.filter((e) => e.utilisateur === 'awa')).toHaveLength(3);
  });

  it('pushes at the first cycle, then only when something changed', async () => {
    const supprime = { ...upsert('a'), op_uuid: 'd', type: 'delete', id: 'a' } as OperationWifi;
    const { relais, pousses } = banc([tirage(), tirage(), tirage([upsert('a')]), tirage(), tirage([supprime])], () => false, false);
    const pousse = async () => (await relais.cycle())?.pousse;
    expect([await pousse(), await pousse(), await pousse(), await pousse(), await pousse()]).toEqual([
      true,
      false,
      true,
      false,
      true,
    ]);
    expect(JSON.parse(pousses[1]).tables.projets_vie).toHaveLength(1);
    expect(JSON.parse(pousses[2]).tables.projets_vie).toHaveLength(0);
    expect(await relais.cycle(true)).toMatchObject({ pousse: true });
  });

  it("sends only the replayed records as the owner stored them, unless something else changed here", async () => {
    await enregistrerFiche('projets_vie', { id: 'x', titre: 'Existant' }, 'proprio');
    const supprime = { ...upsert('x'), op_uuid: 'd', type: 'delete', id: 'x' } as OperationWifi;
    const { relais, pousses, fiches } = banc([tirage(), tirage([upsert('a'), upsert('b')]), tirage([supprime]), tirage([upsert('c')])]);
    await relais.cycle();
    expect(pousses).toHaveLength(1);

    expect(await relais.cycle()).toMatchObject({ pousse: true, fichesSeules: true, rejouees: 2 });
    expect(fiches[0].operations).toEqual([
      { type: 'upsert', table: 'projets_vie', record: await lire('projets_vie', 'a') },
      { type: 'upsert', table: 'projets_vie', record: await lire('projets_vie', 'b') },
    ]);
    expect(fiches[0].operations[0]).toMatchObject({ record: { version_enregistrement: 1, titre: 'a' } });

    expect(await relais.cycle()).toMatchObject({ fichesSeules: true });
    expect(fiches[1]).toMatchObject({
      operations: [{ type: 'delete', table: 'projets_vie', id: 'x' }],
      tombstones: [{ table: 'projets_vie', id: 'x' }],
    });

    // The owner's own write between two cycles: the whole snapshot, which holds it.
    await enregistrerFiche('projets_vie', { id: 'p', titre: 'Du propriétaire' }, 'proprio');
    expect(await relais.cycle()).toMatchObject({ pousse: true, fichesSeules: false });
    expect(fiches).toHaveLength(2);
    expect(JSON.parse(pousses[1]).tables.projets_vie.map((f: { id: string }) => f.id).sort()).toEqual(['a', 'b', 'c', 'p']);
  });

  it('takes the accounts and invitations the server changed, and one cycle runs at a time', async () => {
    const compte = { id: 'c1', identifiant: 'awa', premier_acces: false, actif: true };
    const invitation = { code: '123456', statut: 'consommee', expire_le: '2026-01-01T00:00:00.000Z' };
    const { relais } = banc([tirage([], { comptes_maj: [compte], invitations_maj: [invitation] })]);
    const [a, b] = await Promise.all([relais.cycle(), relais.cycle()]);
    expect(a).toMatchObject({ comptesModifies: true });
    expect(b).toBeNull();
    expect(await lireTout('comptes')).toEqual([compte]);
    const snapshot = JSON.parse(await construireSnapshot());
    expect(Object.keys(snapshot)).toEqual([
      'app_nom',
      'app_version',
      'identifiant_paquet',
      'structure',
      'comptes',
      'invitations',
      'tables',
      'tombstones',
    ]);
    expect(snapshot.invitations[0].expire_le_ms).toBe(Date.parse(invitation.expire_le));
  });
});

describe('acknowledged pull', () => {
  const supprime = (id: string, op: string): OperationWifi => ({ op_uuid: op, type: 'delete', table: 'projets_vie', id, utilisateur: 'awa' });

  it('applies an operation once however often the server hands it, deletes included', async () => {
    const a = upsert('r', 'A');
    const b = upsert('r', 'B');
    const d = supprime('s', 'del-s');
    await enregistrerFiche('projets_vie', { id: 's', titre: 'Existant' }, 'proprio');
    // Handed again until acknowledged, and again after a later change of the same records.
    const recreee = upsert('s', 'Recréée');
    const { relais } = banc([tirage([a, d]), tirage([a, d, b]), tirage([recreee, d, a])]);
    for (let i = 0; i < 3; i++) await relais.cycle();
    expect(await lire('projets_vie', 'r')).toMatchObject({ titre: 'B', version_enregistrement: 2 });
    expect(await lire('projets_vie', 's')).toMatchObject({ titre: 'Recréée' });
    const journal = await lireJournal<{ utilisateur: string; action: string }>({ sens: 'asc' });
    expect(journal.filter((e) => e.utilisateur === 'awa').map((e) => e.action)).toEqual([
      'CREATION',
      'SUPPRESSION_GROUPEE',
      'MODIFICATION',
      'CREATION',
    ]);
  });

  it('acknowledges a pull with the next one, only once its operations are committed', async () => {
    const vus: (number | undefined)[] = [];
    const tirages = [
      tirage([upsert('a')], { curseur: 1 }),
      // An account without an id cannot be stored: the cycle ends before its commit.
      tirage([upsert('b')], { curseur: 2, comptes_maj: [{ identifiant: 'sans-id' }] }),
      tirage([upsert('b')], { curseur: 2 }),
      tirage([], { curseur: 2 }),
    ];
    const relais = creerRelais({
      tirer: async (acquitter) => {
        vus.push(acquitter);
        // Whatever is acknowledged is in the owner's store already.
        if (acquitter !== undefined) expect((await lireTout('projets_vie')).length).toBeGreaterThanOrEqual(acquitter);
        return tirages.shift() ?? tirage();
      },
      pousser: async () => undefined,
      pousserFiches: async () => false,
      rejouer: rejouerOperation,
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await relais.cycle()).not.toBeNull();
    expect(await relais.cycle()).toBeNull();
    expect(await relais.cycle()).not.toBeNull();
    await relais.cycle();
    expect(vus).toEqual([undefined, 1, 1, 2]);
  });
});

describe('invitations and sync packages', () => {
  const inv = (code: string, statut: Invitation['statut']) => ({ code, statut }) as Invitation;

  it('merges invitations code by code: the further state wins, the owner on a tie, none is dropped', () => {
    const locales = [inv('B', 'active'), inv('A', 'active'), inv('C', 'annulee'), inv('D', 'reservee')];
    const recues = [inv('A', 'reservee'), inv('C', 'reservee'), inv('D', 'reservee'), inv('E', 'consommee')];
    expect(fusionnerInvitations(locales, recues).map((i) => `${i.code} ${i.statut}`)).toEqual([
      'B active',
      'A reservee',
      'C annulee',
      'D reservee',
      'E consommee',
    ]);
  });

  it("keeps an invitation made while the server's list was on its way", async () => {
    await modifierInvitations(() => [inv('B', 'active'), inv('A', 'active')]);
    const { relais } = banc([tirage([], { invitations_maj: [inv('A', 'reservee')] as never })]);
    await relais.cycle();
    const stockees = (await lire<{ valeur: Invitation[] }>('meta', CLE_INVITATIONS))?.valeur ?? [];
    expect(stockees.map((i) => `${i.code} ${i.statut}`)).toEqual(['B active', 'A reservee']);
  });

  it('pushes the records a sync package brought in, which write no journal entry', async () => {
    const { relais, pousses } = banc([]);
    await relais.cycle();
    const paquet = { tables: { projets_vie: [{ id: 'importe', titre: 'Du paquet', version_enregistrement: 1 }] } };
    await importerPaquetSync(JSON.stringify(paquet), 'proprio');
    expect(await lire('meta', CLE_MARQUE_DONNEES)).toMatchObject({ valeur: 1 });
    expect(await relais.cycle()).toMatchObject({ pousse: true });
    expect(JSON.parse(pousses[1]).tables.projets_vie.map((f: { id: string }) => f.id)).toEqual(['importe']);
    // The same package again changes nothing: no push.
    await importerPaquetSync(JSON.stringify(paquet), 'proprio');
    expect(await relais.cycle()).toMatchObject({ pousse: false });
  });
});

import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { lire, lireJournal, lireTout, utiliserFabrique } from '../core/base';
import { enregistrerFiche } from '../core/fiches';
import type { FichesProprietaire, OperationWifi, ResultatTirage } from '../core/hote/wifi';
import { CLE_OPERATIONS_EN_ECHEC, construireSnapshot, creerRelais, rejouerOperation } from './relais';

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

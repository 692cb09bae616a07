import { beforeEach, describe, expect, it } from 'vitest';
import { appliquerOperations, lireFile, lireSnapshotWifi, type OperationCollaborateur, utiliserFetchWifi } from './client';
import { creerSessionCollaborateur, type EtatCollaborateur } from './session';

// A scripted server: each mutate request takes the next answer ('reseau' throws like a dropped network).
type Reponse = { status: number; corps: unknown; entetes?: Record<string, string> } | 'reseau';
let mutations: Reponse[];
let envoyees: Record<string, unknown>[];
let snapshot: Reponse;
let requetesSnapshot: Headers[];

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  mutations = [];
  envoyees = [];
  requetesSnapshot = [];
  snapshot = { status: 200, corps: { ok: true, compte: { id: 'c', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur' }, tables: { projets_vie: [{ id: 'p1' }] } } };
  utiliserFetchWifi(async (url, init) => {
    const chemin = String(url);
    let r: Reponse = { status: 200, corps: { ok: true } };
    if (chemin === '/api/wifi/mutate') {
      envoyees.push(JSON.parse(String(init?.body)));
      r = mutations.shift() ?? { status: 200, corps: { ok: true } };
    } else if (chemin === '/api/wifi/snapshot') {
      requetesSnapshot.push(new Headers(init?.headers));
      r = snapshot;
    }
    if (r === 'reseau') throw new TypeError('Failed to fetch');
    return new Response(r.status === 304 ? null : JSON.stringify(r.corps), { status: r.status, headers: r.entetes });
  });
});

async function connecte() {
  let etat: EtatCollaborateur | null = null;
  const session = creerSessionCollaborateur((e) => {
    etat = e;
  });
  await session.ouvrir({ ok: true, token: 'jeton', compte: { id: 'c', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur' } });
  return { session, etat: () => etat as unknown as EtatCollaborateur };
}

const upsert = (id: string) => ({ type: 'upsert' as const, table: 'projets_vie', record: { id, op_uuid: `op-${id}`, version_enregistrement: 1 } });

describe('collaborator session', () => {
  it('queues a write made offline, shows it at once, and flushes it when the server is back', async () => {
    const { session, etat } = await connecte();
    mutations = ['reseau'];
    const issue = await session.ecrire(upsert('p2'));
    expect(issue).toMatchObject({ ok: true, horsLigne: true });
    expect(etat()).toMatchObject({ enLigne: false, file: [{ op_uuid: 'op-p2' }] });
    expect(etat().tables?.projets_vie.map((f) => f.id)).toEqual(['p2', 'p1']);
    expect(lireFile()).toHaveLength(1);
    await session.synchroniser();
    expect(etat()).toMatchObject({ enLigne: true, file: [] });
    expect(envoyees.map((o) => o.op_uuid)).toEqual(['op-p2', 'op-p2']);
  });

  it.each<[string, Reponse[], number, number]>([
    ['a network failure on the first keeps all three', ['reseau'], 3, 0],
    ['a role refusal leaves the queue without retry', [{ status: 403, corps: { ok: false, erreur: 'Rôle Lecteur' } }, 'reseau'], 2, 0],
    ['a conflict becomes a conflict item', [{ status: 409, corps: { ok: false, current: { id: 'a', version_enregistrement: 4 } } }], 0, 1],
  ])('flushing a queue of three: %s', async (_cas, reponses, restantes, conflits) => {
    const file: OperationCollaborateur[] = ['a', 'b', 'c'].map((id) => ({ op_uuid: id, type: 'upsert', table: 'projets_vie', record: { id }, cree_le: 'x' }));
    localStorage.setItem('mirelo-wifi-offline-queue', JSON.stringify(file));
    const { session, etat } = await connecte();
    mutations = [...reponses];
    await session.viderFile();
    expect(etat().file).toHaveLength(restantes);
    expect(lireFile()).toHaveLength(restantes);
    expect(etat().conflits).toHaveLength(conflits);
  });

  it('signs out on a 401 and keeps the queue for the next session', async () => {
    const { session, etat } = await connecte();
    mutations = [{ status: 401, corps: { ok: false, erreur: 'Session révoquée.' } }];
    expect(await session.ecrire(upsert('p3'))).toMatchObject({ ok: false });
    expect(etat()).toMatchObject({ jeton: '', compte: null, tables: null, message: 'Session révoquée.' });
    expect(sessionStorage.getItem('mirelo-wifi-secondary-token')).toBeNull();
  });

  it('resolves a LAN conflict: the local version is sent forced on the distant version; either way its queued operations go', async () => {
    const { session, etat } = await connecte();
    mutations = [{ status: 409, corps: { ok: false, current: { id: 'p1', version_enregistrement: 7, titre: 'distant' } } }];
    expect(await session.ecrire(upsert('p1'))).toMatchObject({ ok: false, conflit: true });
    const [conflit] = etat().conflits;
    expect(conflit).toMatchObject({ id: 'p1', table: 'projets_vie', source: 'wifi', distant: { titre: 'distant' } });
    const enFile = [{ op_uuid: 'q', type: 'delete', table: 'projets_vie', id: 'p1', cree_le: 'x' }];
    localStorage.setItem('mirelo-wifi-offline-queue', JSON.stringify(enFile));

    // A forced send that does not reach the server keeps the conflict and the queue.
    mutations = ['reseau'];
    expect(await session.resoudreConflit(conflit, 'local')).toMatchObject({ ok: false });
    expect(etat().conflits).toEqual([conflit]);
    expect(lireFile()).toEqual(enFile);

    expect(await session.resoudreConflit(conflit, 'local')).toEqual({ ok: true, message: 'Conflit résolu sur p1 (version locale conservée).' });
    expect(envoyees.at(-1)).toMatchObject({ type: 'upsert', force: true, base_version: 7, record: { id: 'p1' } });
    expect(envoyees.at(-1)?.op_uuid).not.toBe('op-p1');
    expect(etat()).toMatchObject({ conflits: [], file: [] });
    const avant = envoyees.length;
    await session.resoudreConflit({ ...conflit }, 'distant');
    expect(envoyees).toHaveLength(avant);
  });
});

describe('snapshot polls', () => {
  it('send the last entity tag and reuse the last answer on 304', async () => {
    snapshot = { status: 200, corps: { ok: true, revision: 3 }, entetes: { etag: '"e-3"' } };
    expect(await lireSnapshotWifi('j')).toEqual({ ok: true, revision: 3 });
    snapshot = { status: 304, corps: null };
    expect(await lireSnapshotWifi('j')).toEqual({ ok: true, revision: 3 });
    expect(requetesSnapshot.map((h) => h.get('if-none-match'))).toEqual([null, '"e-3"']);
  });
});

describe('queue overlay', () => {
  it('replaces by id or inserts first, and deletes', () => {
    const tables = { projets_vie: [{ id: 'a', v: 1 }, { id: 'b' }] };
    const ops: OperationCollaborateur[] = [
      { op_uuid: '1', type: 'upsert', table: 'projets_vie', record: { id: 'a', v: 2 }, cree_le: '' },
      { op_uuid: '2', type: 'upsert', table: 'projets_vie', record: { id: 'c' }, cree_le: '' },
      { op_uuid: '3', type: 'delete', table: 'projets_vie', id: 'b', cree_le: '' },
    ];
    expect(appliquerOperations(tables, ops).projets_vie).toEqual([{ id: 'c' }, { id: 'a', v: 2 }]);
    expect(tables.projets_vie).toHaveLength(2);
  });
});

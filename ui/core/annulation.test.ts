import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { lireJournal, lireTout, utiliserFabrique } from './base';
import { type Annulation, annulerLocalement } from './annulation';
import {
  enregistrerFiche,
  enregistrerFicheAvecPrecedente,
  enregistrerFiches,
  fusionnerTombstones,
  lireTombstones,
  supprimerFiches,
  supprimerFichesAnnulables,
} from './fiches';
import { fixerHorloge } from './horloge';
import { type EntreeJournal, verifierJournal } from './journal';

const T = 'projets_vie';
let instant = Date.UTC(2026, 2, 1, 9);

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  fixerHorloge(() => instant);
});
afterEach(() => fixerHorloge(null));

const avancer = () => {
  instant += 60_000;
};
const etat = async () => ({
  fiches: (await lireTout<Record<string, unknown>>(T)).sort((a, b) => String(a.id).localeCompare(String(b.id))),
  tombstones: await lireTombstones(),
});
const journal = () => lireJournal<EntreeJournal>({ sens: 'asc' });

// Two stored records, one of them added back by a sync package after an older deletion (so it
// still has a tombstone), and a third record the actions leave alone.
async function depart() {
  await enregistrerFiche(T, { id: 'a', nom_complet: 'Villa', statut: 'En cours' }, 'awa');
  await enregistrerFiche(T, { id: 'a', statut: 'Terminé' }, 'awa');
  await enregistrerFiche(T, { id: 'b', nom_complet: 'Mariage' }, 'awa');
  await enregistrerFiche(T, { id: 'c', nom_complet: 'Boutique' }, 'awa');
  await fusionnerTombstones([{ table: T, id: 'b', deleted_at: '2026-01-01T00:00:00.000Z', deleted_by: 'ben' }]);
  avancer();
}

// Each kind of action, done after `depart`: the undo it offers.
const actions: Record<string, () => Promise<Annulation>> = {
  suppression: async () => ({ type: 'suppression', ...(await supprimerFichesAnnulables(T, ['a', 'b', 'inconnu'], 'awa')) }),
  import: async () => {
    const fiches = await enregistrerFiches(T, [{ nom_complet: 'Importée 1' }, { nom_complet: 'Importée 2' }], 'awa');
    return { type: 'import', table: T, fiches };
  },
  modification: async () => {
    const { fiche, precedente } = await enregistrerFicheAvecPrecedente(T, { id: 'a', statut: 'En pause', notes: 'ajoutée' }, 'awa');
    return { type: 'modification', table: T, avant: precedente!, apres: fiche };
  },
};

describe('annulerLocalement', () => {
  test.each([
    ['suppression', 'suppression;nb=2', T],
    ['import', 'import;nb=2', T],
    ['modification', 'modification;version=4', `${T}:a`],
  ])('undo of a %s restores the state before it, with its own journal entry', async (type, details, cible) => {
    await depart();
    const avant = await etat();
    const annulation = await actions[type]();
    avancer();
    expect(await annulerLocalement(annulation, 'awa', false)).toEqual({ ok: true, nombre: 2 - Number(type === 'modification') });
    const apres = await etat();
    if (type === 'modification') {
      // The previous content as a new version: same fields (the added one gone), envelope carried on.
      const [a0] = avant.fiches;
      const [a1] = apres.fiches;
      expect(a1).toEqual({ ...a0, version_enregistrement: 4, op_uuid: a1.op_uuid, modifie_le: new Date(instant).toISOString() });
      expect(a1.op_uuid).not.toBe(a0.op_uuid);
      expect(a1.op_uuid).not.toBe(annulation.type === 'modification' && annulation.apres.op_uuid);
      expect(apres.fiches.slice(1)).toEqual(avant.fiches.slice(1));
      expect(apres.tombstones).toEqual(avant.tombstones);
    } else {
      // Deleted records with their versions and envelope, tombstones as they were (the older one back).
      expect(apres).toEqual(avant);
    }
    const dernier = (await journal()).at(-1);
    expect(dernier).toMatchObject({ utilisateur: 'awa', action: 'ANNULATION_ACTION', cible, details });
    expect(await verifierJournal()).toMatchObject({ intact: true });
  });

  // What someone else did between the action and its undo: the undo must not overwrite it.
  test.each<[string, string, (a: Annulation) => Promise<unknown>]>([
    ['suppression', 'a record recreated under the same id', () => enregistrerFiche(T, { id: 'a', nom_complet: 'Autre' }, 'ben')],
    ['suppression', 'restored and deleted again elsewhere', () => supprimerFiches(T, ['b'], 'ben')],
    ['import', 'an imported record edited', (a) => enregistrerFiche(T, { id: idDe(a, 1), nom_complet: 'Corrigée' }, 'ben')],
    ['import', 'an imported record deleted', (a) => supprimerFiches(T, [idDe(a, 0)], 'ben')],
    ['modification', 'the record edited again', () => enregistrerFiche(T, { id: 'a', statut: 'Terminé' }, 'ben')],
    ['modification', 'the record deleted', () => supprimerFiches(T, ['a'], 'ben')],
  ])('undo of a %s is refused after %s', async (type, _cas, entreDeux) => {
    await depart();
    const annulation = await actions[type]();
    avancer();
    await entreDeux(annulation);
    const avant = { ...(await etat()), journal: (await journal()).length };
    const resultat = await annulerLocalement(annulation, 'awa', false);
    expect(resultat.ok).toBe(false);
    expect(resultat.ok === false && resultat.changees).toHaveLength(1);
    expect({ ...(await etat()), journal: (await journal()).length }).toEqual(avant);
  });

  test('in training mode the undo writes no journal entry', async () => {
    const [f] = await enregistrerFiches(T, [{ nom_complet: 'Essai' }], 'awa', true);
    const entrees = (await journal()).length;
    expect(await annulerLocalement({ type: 'import', table: T, fiches: [f] }, 'awa', true)).toEqual({ ok: true, nombre: 1 });
    expect(await lireTout(T)).toEqual([]);
    expect(await journal()).toHaveLength(entrees);
  });
});

function idDe(a: Annulation, i: number): string {
  return a.type === 'import' ? String(a.fiches[i].id) : '';
}

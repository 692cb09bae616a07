import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { lire, lireJournal, utiliserFabrique } from '../core/base';
import { fixerHorloge } from '../core/horloge';
import { type EntreeJournal, verifierJournal } from '../core/journal';
import {
  enregistrerIdentite,
  identiteAvecModifications,
  identiteModifiee,
  MESSAGE_NOM_OBLIGATOIRE,
  verifierIdentite,
} from './identite';
import { type StructureOrganisation, structureAvecPays, structureParDefaut } from './organisation';

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  fixerHorloge(() => Date.UTC(2026, 5, 2, 10));
});
afterEach(() => {
  fixerHorloge(null);
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const journal = () => lireJournal<EntreeJournal>();
const identite = (changements: Partial<StructureOrganisation> = {}): StructureOrganisation => ({
  ...structureAvecPays(structureParDefaut(), 'SN'),
  nomOrganisme: 'Bâtir | Ensemble',
  signataireNom: 'Awa Ndiaye',
  apposerSignature: true,
  signatureDataUrl: 'data:image/png;base64,iVBORw0KGgo=',
  ...changements,
});

describe('enregistrerIdentite', () => {
  test('stores the whole identity under parametres "structure", with one chained journal entry', async () => {
    expect(await enregistrerIdentite(identite(), 'awa')).toBe(true);
    expect(await lire('parametres', 'structure')).toEqual({ cle: 'structure', valeur: identite() });

    // An empty name is stored as it stands; no signed-in account acts as the owner.
    expect(await enregistrerIdentite(identite({ nomOrganisme: '' }), '')).toBe(true);
    expect((await journal()).map((e) => [e.horodatage, e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['2026-06-02T10:00:00.000Z', 'awa', 'MAJ_PARAMETRES', 'structure', 'Bâtir | Ensemble'],
      ['2026-06-02T10:00:00.000Z', 'proprietaire', 'MAJ_PARAMETRES', 'structure', ''],
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 2 });
  });

  test('a change of currency is journalled in the same chain, and only when the label changes', async () => {
    await enregistrerIdentite(identite(), 'awa', 'FCFA');
    await enregistrerIdentite(structureAvecPays(identite(), 'CD'), 'awa', 'FCFA');
    expect((await journal()).map((e) => [e.action, e.details])).toEqual([
      ['MAJ_PARAMETRES', 'Bâtir | Ensemble'],
      ['MAJ_PARAMETRES', 'Bâtir | Ensemble'],
      ['CHANGEMENT_DEVISE', 'FCFA → CDF'],
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 3 });
  });

  const ECHECS: [string, () => Promise<boolean>][] = [
    ['full storage', () => {
      vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
        throw new DOMException('Quota dépassé', 'QuotaExceededError');
      });
      return enregistrerIdentite(identite(), 'awa');
    }],
    ['a value that cannot be stored', () => enregistrerIdentite(identite({ rappel: () => 0 } as never), 'awa')],
    // Fails at the journal add, after the identity was put.
    ['a journal entry that cannot be stored', () => enregistrerIdentite(identite(), (() => 'x') as unknown as string)],
  ];
  test.each(ECHECS)('%s: answers false and stores neither the identity nor the entry', async (_cas, echec) => {
    await enregistrerIdentite(structureParDefaut(), 'awa');
    const avant = await journal();
    expect(await echec()).toBe(false);
    vi.restoreAllMocks();
    expect(await lire('parametres', 'structure')).toEqual({ cle: 'structure', valeur: structureParDefaut() });
    expect(await journal()).toEqual(avant);
  });
});

describe('identity form draft', () => {
  const appliquee = identite({ villeSignature: 'Dakar' });

  test('edits are laid over the applied identity without changing it; only real differences count', () => {
    const modifications = { nomOrganisme: 'Nouvelle Raison', villeSignature: 'Dakar' };
    expect(identiteAvecModifications(appliquee, modifications)).toEqual({ ...appliquee, nomOrganisme: 'Nouvelle Raison' });
    expect(appliquee.nomOrganisme).toBe('Bâtir | Ensemble');
    expect(identiteModifiee(appliquee, modifications)).toBe(true);
    // Typed back to what is stored: nothing is unsaved.
    expect(identiteModifiee(appliquee, { nomOrganisme: 'Bâtir | Ensemble', villeSignature: 'Dakar' })).toBe(false);
    expect(identiteModifiee(appliquee, {})).toBe(false);
  });

  test.each([
    ['', MESSAGE_NOM_OBLIGATOIRE],
    ['   ', MESSAGE_NOM_OBLIGATOIRE],
    [' A ', null],
  ])('organisation name %j → %s', (nomOrganisme, attendu) => {
    expect(verifierIdentite(identite({ nomOrganisme }))).toBe(attendu);
  });
});

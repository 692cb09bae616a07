import 'fake-indexeddb/auto';
import fc from 'fast-check';
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ecrire, lireJournal, lireTout, lireToutEnsemble, ouvrirBase, utiliserFabrique } from '../core/base';
import { enregistrerFiche, type FicheModule, genererExemples, lireTombstones, supprimerFiches } from '../core/fiches';
import { fixerHorloge } from '../core/horloge';
import type { EntreeJournal } from '../core/journal';
import { MODULES } from '../model/definitions';
import {
  ajouterConflits,
  CLE_CONFLITS,
  chargerConflits,
  definirResolveurWifi,
  lireConflits,
  oublierConflitsEnMemoire,
  resoudreConflit,
} from './conflits';
import {
  exporterPaquetSync,
  ficheRecue,
  fusionnerPaquet,
  importerPaquetSync,
  MESSAGE_PAQUET_INVALIDE,
  nomFichierPaquet,
} from './paquet';

const T = 'budget_depenses';
let instant = Date.UTC(2026, 4, 2, 10);

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  fixerHorloge(() => instant);
  oublierConflitsEnMemoire();
});
afterEach(() => {
  fixerHorloge(null);
  delete (globalThis as { __MIRELO_INTERNE__?: unknown }).__MIRELO_INTERNE__;
});

const fiche = (id: string, version: number | undefined, montant: number, extra: Partial<FicheModule> = {}): FicheModule =>
  ({
    id,
    cree_le: '2026-01-01T00:00:00.000Z',
    modifie_le: '2026-01-02T00:00:00.000Z',
    version_enregistrement: version,
    op_uuid: `op-${id}-${version}`,
    est_exemple: false,
    est_formation: false,
    designation: 'Ciment',
    montant,
    ...extra,
  }) as FicheModule;

// Small id, version and amount ranges, so that the same record often meets itself in both lists.
const arbFiche = fc
  .record({
    id: fc.constantFrom('a', 'b', 'c', 'd', 'e'),
    version: fc.option(fc.integer({ min: 1, max: 4 }), { nil: undefined }),
    montant: fc.constantFrom(100, 200),
    modifie: fc.constantFrom('2026-01-02T00:00:00.000Z', '2026-03-04T00:00:00.000Z'),
    op: fc.constantFrom('x', 'y'),
  })
  .map((r) => fiche(r.id, r.version, r.montant, { modifie_le: r.modifie, op_uuid: r.op }));
const arbListe = fc.uniqueArray(arbFiche, { selector: (f) => f.id, maxLength: 5 });

/** The local list once a merge's additions and replacements are written. */
function appliquer(locales: FicheModule[], fusion: ReturnType<typeof fusionnerPaquet>): FicheModule[] {
  const parId = new Map(locales.map((f) => [f.id, f]));
  for (const f of [...fusion.ajoutes, ...fusion.remplaces]) parId.set(f.id, f);
  return [...parId.values()];
}

describe('fusionnerPaquet properties', () => {
  test("one's own records change nothing", () => {
    fc.assert(
      fc.property(arbListe, (l) => {
        expect(fusionnerPaquet(l, l, T)).toEqual({ ajoutes: [], remplaces: [], conflits: [], refusees: 0 });
      }),
    );
  });

  test('a second import of the same package adds and replaces nothing, and raises the same conflicts', () => {
    fc.assert(
      fc.property(arbListe, arbListe, (l, p) => {
        const premiere = fusionnerPaquet(l, p, T);
        const seconde = fusionnerPaquet(appliquer(l, premiere), p, T);
        expect([seconde.ajoutes, seconde.remplaces]).toEqual([[], []]);
        expect(seconde.conflits).toEqual(premiere.conflits);
      }),
    );
  });

  test('each received record: missing here is added, higher version wins, same version with other content is one conflict, else left', () => {
    fc.assert(
      fc.property(arbListe, arbListe, (l, p) => {
        const { ajoutes, remplaces, conflits } = fusionnerPaquet(l, p, T);
        for (const r of p) {
          const local = l.find((f) => f.id === r.id);
          // A missing version counts as version 1 on either side.
          const [vl, vr] = [local?.version_enregistrement ?? 1, r.version_enregistrement ?? 1];
          const compte = (liste: { id: string }[]) => liste.filter((x) => x.id === r.id).length;
          const differe = local !== undefined && local.montant !== r.montant;
          const attendu = !local ? [1, 0, 0] : vr > vl ? [0, 1, 0] : vr === vl && differe ? [0, 0, 1] : [0, 0, 0];
          expect([compte(ajoutes), compte(remplaces), compte(conflits)]).toEqual(attendu);
        }
        for (const c of conflits) expect(c).toMatchObject({ table: T, source: 'paquet', local: l.find((f) => f.id === c.id) });
      }),
    );
  });
});

describe('fusionnerPaquet cases', () => {
  test.each<[string, FicheModule, FicheModule, 'ajoutes' | 'remplaces' | 'conflits' | null]>([
    ['version 3 here, 4 there: replaced', fiche('a', 3, 1), fiche('a', 4, 1), 'remplaces'],
    ['version 4 here, 3 there: left', fiche('a', 4, 1), fiche('a', 3, 2), null],
    ['2 and 2, other amount: conflict', fiche('a', 2, 1), fiche('a', 2, 2), 'conflits'],
    ['2 and 2, only modifie_le and op_uuid differ: left', fiche('a', 2, 1), fiche('a', 2, 1, { modifie_le: 'z', op_uuid: 'q' }), null],
    ['2 and 2, a field on one side only: conflict', fiche('a', 2, 1), fiche('a', 2, 1, { note: 'x' }), 'conflits'],
    ['received without version, version 2 here: left', fiche('a', 2, 1), fiche('a', undefined, 2), null],
    // Stored without a version by an older import: a later package can replace it again.
    ['no version here, 2 there: replaced', fiche('a', undefined, 1), fiche('a', 2, 2), 'remplaces'],
    ['no version on either side, same content: left', fiche('a', undefined, 1), fiche('a', undefined, 1), null],
  ])('%s', (_cas, local, recu, attendu) => {
    const resultat = fusionnerPaquet([local], [recu], T);
    for (const champ of ['ajoutes', 'remplaces', 'conflits'] as const) expect(resultat[champ].length).toBe(champ === attendu ? 1 : 0);
  });

  test.each<[string, unknown, number | null]>([
    ['not an object', 3, null],
    ['no id', { nom: 'sans id' }, null],
    ['an empty id', { id: '' }, null],
    ['a number as id', { id: 7 }, null],
    ['id __proto__', JSON.parse('{"id":"__proto__","version_enregistrement":1}'), null],
    ['id constructor', { id: 'constructor' }, null],
    ['id prototype', { id: 'prototype' }, null],
    ['version 0', { id: 'a', version_enregistrement: 0 }, null],
    ['a negative version', { id: 'a', version_enregistrement: -2 }, null],
    ['a fractional version', { id: 'a', version_enregistrement: 1.5 }, null],
    ['a version as text', { id: 'a', version_enregistrement: '2' }, null],
    ['no version (an older file)', { id: 'a' }, 1],
    ['a null version', { id: 'a', version_enregistrement: null }, 1],
    ['a 200,000-character text', { id: 'a', version_enregistrement: 3, observations: 'é'.repeat(200_000) }, 3],
    ['a record over 1 MiB', { id: 'a', version_enregistrement: 3, observations: 'x'.repeat(1024 * 1024) }, null],
    ['over 1 MiB once in UTF-8', { id: 'a', version_enregistrement: 3, observations: 'é'.repeat(530_000) }, null],
  ])('received record with %s: %s', (_cas, recue, version) => {
    expect(ficheRecue(recue)?.version_enregistrement ?? null).toBe(version);
    const resultat = fusionnerPaquet([], [recue], T);
    expect([resultat.ajoutes.length, resultat.refusees]).toEqual(version === null ? [0, 1] : [1, 0]);
  });
});

/** Every store of the database, whole. */
async function instantane(): Promise<Record<string, unknown[]>> {
  const noms = [...(await ouvrirBase()).objectStoreNames];
  const listes = await lireToutEnsemble(noms);
  return Object.fromEntries(noms.map((n, i) => [n, listes[i]]));
}

/** The package that exporterPaquetSync hands to the host's file-saving command. */
async function exporter(): Promise<{ nom: string; texte: string; message: string }> {
  let args: { nomFichier: string; contenuBase64: string } | undefined;
  (globalThis as { __MIRELO_INTERNE__?: unknown }).__MIRELO_INTERNE__ = {
    invoke: (_cmd: string, a: typeof args) => {
      args = a;
      return '/docs/fichier.json';
    },
  };
  const { message } = await exporterPaquetSync();
  const octets = Uint8Array.from(atob(args?.contenuBase64 ?? ''), (c) => c.charCodeAt(0));
  return { nom: args?.nomFichier ?? '', texte: new TextDecoder().decode(octets), message };
}

describe('package export and import', () => {
  test('file: name, field order, two-space indentation, training records left out, examples and tombstones in', async () => {
    await genererExemples('awa');
    await enregistrerFiche(T, { designation: 'Fictif' }, 'awa', true);
    await supprimerFiches('projets_vie', ['ex-module1-2'], 'awa');
    const { nom, texte, message } = await exporter();
    expect(nom).toBe(nomFichierPaquet(instant));
    const paquet = JSON.parse(texte);
    expect(Object.keys(paquet)).toEqual(['version_format', 'appareil_emetteur', 'genere_le', 'tables', 'tombstones']);
    expect(texte.split('\n')[1]).toBe('  "version_format": 1,');
    expect(Object.keys(paquet.tables)).toEqual(MODULES.map((m) => m.table));
    expect(paquet.tables[T].map((f: FicheModule) => f.id)).toEqual(['ex-module3-1', 'ex-module3-2', 'ex-module3-3']);
    expect(paquet.tombstones).toEqual(await lireTombstones());
    expect(message).toBe('Paquet de synchronisation exporté (incluant 1 suppression(s)). Fichier enregistré dans : /docs/fichier.json');
  });

  test("importing one's own package adds, replaces, deletes and queues nothing, and writes nothing", async () => {
    await genererExemples('awa');
    await supprimerFiches('projets_vie', ['ex-module1-2'], 'awa');
    const { texte } = await exporter();
    const avant = await instantane();
    const resultat = await importerPaquetSync(texte, 'awa');
    expect(resultat.message).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await instantane()).toEqual(avant);
    expect(lireConflits()).toEqual([]);
  });

  test('a tombstone wins over a later local change; a record with its own tombstone is deleted, then added back', async () => {
    await ecrire(T, fiche('garde', 2, 1));
    await ecrire(T, fiche('revient', 5, 1));
    instant += 60_000; // the local change comes after the other device's deletion
    await enregistrerFiche(T, { id: 'garde', montant: 9 }, 'awa');
    const paquet = {
      tables: { [T]: [fiche('revient', 1, 7)], inconnue: [fiche('x', 1, 1)] },
      tombstones: [
        { table: T, id: 'garde', deleted_at: '2026-05-02T09:00:00.000Z', deleted_by: 'binta' },
        { table: T, id: 'revient', deleted_at: '2026-05-02T09:00:00.000Z', deleted_by: 'binta' },
      ],
    };
    const resultat = await importerPaquetSync(JSON.stringify(paquet), 'awa');
    expect(resultat).toMatchObject({ ajoutes: 1, remplaces: 0, supprimes: 2, conflits: 0 });
    expect(await lireTout(T)).toEqual([fiche('revient', 1, 7)]);
    const journal = await lireJournal<EntreeJournal>({ sens: 'desc', limite: 1 });
    expect(journal[0].details).toBe('nb=2');
  });

  test('conflicts are queued after those already waiting; importing again keeps one item per record, the newer state', async () => {
    await ecrire(T, fiche('a', 2, 1));
    await ecrire(T, fiche('b', 2, 1));
    await importerPaquetSync(JSON.stringify({ tables: { [T]: [fiche('a', 2, 5)] } }), 'awa');
    await importerPaquetSync(JSON.stringify({ tables: { [T]: [fiche('b', 2, 6)] } }), 'awa');
    const resultat = await importerPaquetSync(JSON.stringify({ tables: { [T]: [fiche('a', 2, 7)] } }), 'awa');
    expect(resultat.message).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.');
    expect(lireConflits().map((c) => [c.id, c.local.montant, c.distant.montant])).toEqual([
      ['a', 1, 7],
      ['b', 1, 6],
    ]);
  });

  test('records that fail the checks are left out and counted; the others are stored, a missing version as 1', async () => {
    const paquet = {
      tables: {
        [T]: [
          JSON.parse('{"id":"__proto__","designation":"piège"}'),
          { id: 'ancien', designation: 'Sans version' },
          { id: 'long', version_enregistrement: 2, observations: 'x'.repeat(200_000) },
          { id: 'enorme', version_enregistrement: 2, observations: 'x'.repeat(2 * 1024 * 1024) },
        ],
      },
    };
    const resultat = await importerPaquetSync(JSON.stringify(paquet), 'awa');
    expect(resultat.message).toBe(
      'Synchronisation : 2 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer. ' +
        '2 fiche(s) ignorée(s) : identifiant, version ou taille non valable.',
    );
    const stockees = await lireTout<FicheModule>(T);
    expect(stockees.map((f) => [f.id, f.version_enregistrement]).sort()).toEqual([
      ['ancien', 1],
      ['long', 2],
    ]);
    // A later package at version 2 replaces the record that came without one.
    await importerPaquetSync(JSON.stringify({ tables: { [T]: [{ id: 'ancien', version_enregistrement: 2, designation: 'Suite' }] } }), 'awa');
    expect((await lireTout<FicheModule>(T)).find((f) => f.id === 'ancien')?.designation).toBe('Suite');
  });

  test.each([['pas du json'], ['[1,2]'], ['null']])('%s: the single package error, nothing written', async (texte) => {
    await genererExemples('awa');
    const avant = await instantane();
    await expect(importerPaquetSync(texte, 'awa')).rejects.toThrow(MESSAGE_PAQUET_INVALIDE);
    expect(await instantane()).toEqual(avant);
  });
});

describe('resoudreConflit', () => {
  async function conflit() {
    await ecrire(T, fiche('abcdefghijkl', 2, 1));
    await importerPaquetSync(JSON.stringify({ tables: { [T]: [fiche('abcdefghijkl', 2, 5)] } }), 'awa');
    return lireConflits()[0];
  }

  test.each([
    ['local', 1, 'CONFLIT_RESOLU_LOCAL', 'version locale conservée'],
    ['distant', 5, 'CONFLIT_RESOLU_DISTANT', 'version distante appliquée'],
  ] as const)('choosing %s writes version 3 with a new op_uuid and one journal entry', async (choix, montant, action, texte) => {
    const item = await conflit();
    const resultat = await resoudreConflit(item, choix, 'awa');
    expect(resultat).toEqual({ ok: true, message: `Conflit résolu sur abcdefghij (${texte}).` });
    const [ecrite] = await lireTout<FicheModule>(T);
    expect(ecrite).toMatchObject({ montant, version_enregistrement: 3, modifie_le: new Date(instant).toISOString() });
    expect(ecrite.op_uuid).not.toBe(item.local.op_uuid);
    expect(ecrite.op_uuid).not.toBe(item.distant.op_uuid);
    const [entree] = await lireJournal<EntreeJournal>({ sens: 'desc', limite: 1 });
    expect([entree.utilisateur, entree.action, entree.cible, entree.details]).toEqual(['awa', action, `${T}:abcdefghijkl`, 'version=3']);
    expect(lireConflits()).toEqual([]);
  });

  test('package conflicts stay queued across a restart until resolved; LAN ones are not kept', async () => {
    await chargerConflits(); // as the start-up does
    await ecrire(T, fiche('a', 2, 1));
    await ecrire(T, fiche('b', 2, 1));
    await ecrire(T, fiche('c', 2, 1));
    await importerPaquetSync(JSON.stringify({ tables: { [T]: [fiche('a', 2, 5), fiche('b', 2, 6), fiche('c', 2, 7)] } }), 'awa');
    await ajouterConflits([{ table: T, id: 'w', local: fiche('w', 2, 1), distant: fiche('w', 3, 2), source: 'wifi' }]);
    const paquets = lireConflits().filter((c) => c.source === 'paquet');
    expect(paquets).toHaveLength(3);

    // A restart: the memory is gone, the stored queue comes back in order; nothing else was written.
    oublierConflitsEnMemoire();
    await chargerConflits();
    expect(lireConflits()).toEqual(paquets);
    await resoudreConflit(lireConflits()[1], 'distant', 'awa');
    oublierConflitsEnMemoire();
    await chargerConflits();
    expect(lireConflits().map((c) => c.id)).toEqual(['a', 'c']);

    // A conflict that arrived before the stored ones were read back comes after them.
    oublierConflitsEnMemoire();
    await ajouterConflits([{ ...paquets[1], id: 'd' }]);
    await chargerConflits();
    expect(lireConflits().map((c) => c.id)).toEqual(['a', 'c', 'd']);
    // A damaged stored list is read as far as it holds conflicts.
    await ecrire('meta', { cle: CLE_CONFLITS, valeur: [null, { source: 'paquet' }, paquets[0]] });
    oublierConflitsEnMemoire();
    await chargerConflits();
    expect(lireConflits()).toEqual([paquets[0]]);
  });

  test('a failed write keeps the item queued and changes nothing', async () => {
    const item = await conflit();
    const avant = await instantane();
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new DOMException('Disque plein', 'QuotaExceededError');
    });
    const resultat = await resoudreConflit(item, 'local', 'awa');
    vi.restoreAllMocks();
    expect(resultat).toEqual({ ok: false, message: 'Résolution du conflit impossible : Disque plein' });
    expect(lireConflits()).toEqual([item]);
    expect(await instantane()).toEqual(avant);
  });

  test('a LAN item goes to the resolver of the open LAN session, and nothing is written here', async () => {
    const local = fiche('w', 2, 1);
    const item = { table: T, id: 'w', local, distant: fiche('w', 3, 2), source: 'wifi' as const };
    ajouterConflits([item]);
    const appels: unknown[] = [];
    definirResolveurWifi(async (i, choix) => {
      appels.push([i, choix]);
      return { ok: true, message: 'envoyé' };
    });
    const avant = await instantane();
    expect(await resoudreConflit(item, 'local', 'awa')).toEqual({ ok: true, message: 'envoyé' });
    definirResolveurWifi(null);
    expect(appels).toEqual([[item, 'local']]);
    expect(await instantane()).toEqual(avant);
    expect(lireConflits()).toEqual([]);

    // With the session closed it is refused, kept, and still not written here.
    ajouterConflits([item]);
    expect(await resoudreConflit(item, 'local', 'awa')).toEqual({ ok: false, message: 'Session Wi-Fi non active.' });
    expect(lireConflits()).toEqual([item]);
    expect(await instantane()).toEqual(avant);
  });
});

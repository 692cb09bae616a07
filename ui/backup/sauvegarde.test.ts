import 'fake-indexeddb/auto';
import { execFileSync } from 'node:child_process';
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ecrire, lireJournal, lireToutEnsemble, ouvrirBase, utiliserFabrique } from '../core/base';
import { enregistrerFiche, genererExemples, lireTombstones, supprimerFiches } from '../core/fiches';
import { fixerHorloge } from '../core/horloge';
import { type EntreeJournal, verifierJournal } from '../core/journal';
import { MODULES } from '../model/definitions';
import {
  chiffrerSauvegarde,
  dechiffrerSauvegarde,
  type EnveloppeSauvegarde,
  lireContenuSauvegarde,
  MESSAGE_PHRASE_TROP_COURTE,
  MESSAGE_RESTAURATION_INVALIDE,
  nomFichierSauvegarde,
  ouvrirFichierSauvegarde,
  type Progression,
  restaurerSauvegarde,
  resumeSauvegarde,
  texteEnveloppe,
} from './sauvegarde';

const PHRASE = 'Phrase très secrète';
// Fast derivations for most tests; the default count is used where the file is judged from outside.
const ITER = 1000;
const STRUCTURE = { nomOrganisme: 'Coopérative Awa', paysCode: 'SN', niveaux: ['Direction'] };

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  fixerHorloge(() => Date.UTC(2026, 4, 2, 10));
});
afterEach(() => {
  fixerHorloge(null);
  vi.restoreAllMocks();
});

/** Every store of the database, whole: what "nothing changed" is compared on. */
async function instantane(): Promise<Record<string, unknown[]>> {
  const noms = [...(await ouvrirBase()).objectStoreNames];
  const listes = await lireToutEnsemble(noms);
  return Object.fromEntries(noms.map((n, i) => [n, listes[i]]));
}

/** Two records in two modules, one example set, one deletion (a tombstone) and an identity. */
async function donnees() {
  await genererExemples('awa');
  await enregistrerFiche('projets_vie', { code_projet: 'P-1', nom_complet: 'Maison' }, 'awa');
  await enregistrerFiche('budget_depenses', { designation: 'Ciment', montant: 120000 }, 'awa', true);
  await supprimerFiches('etapes_jalons', ['ex-module2-1'], 'awa');
  await ecrire('parametres', { cle: 'structure', valeur: { nomOrganisme: 'Ancienne' } });
}

/** What the restore dialog does: decrypt, then (once the user agreed) replace. */
const restaurerFichier = async (texte: string, phrase: string, utilisateur: string, progression?: Progression) =>
  restaurerSauvegarde(await ouvrirFichierSauvegarde(texte, phrase), utilisateur, progression);

async function fichier(phrase = PHRASE, iterations = ITER): Promise<string> {
  return texteEnveloppe(await chiffrerSauvegarde(await lireContenuSauvegarde(STRUCTURE), phrase, iterations));
}

describe('backup file', () => {
  test('name, field order, two-space indentation with one byte per line, 16-byte salt, 12-byte nonce', async () => {
    expect(nomFichierSauvegarde(1767225600000)).toBe('prj-sauvegarde-1767225600000.mirelo.json');
    const env = await chiffrerSauvegarde({ a: 1 }, PHRASE, ITER);
    expect(Object.keys(env)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(env).toMatchObject({ version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: ITER });
    expect([env.sel.length, env.iv.length, env.donnees.length]).toEqual([16, 12, '{"a":1}'.length + 16]);
    expect(texteEnveloppe(env)).toBe(JSON.stringify(env, null, 2));
    expect(texteEnveloppe({ ...env, iv: [] })).toBe(JSON.stringify({ ...env, iv: [] }, null, 2));
    const lignes = texteEnveloppe(env).split('\n');
    expect(lignes.slice(0, 6)).toEqual(['{', '  "version": 1,', '  "algorithme": "AES-256-GCM",', '  "kdf": "PBKDF2-SHA-256",', `  "iterations": ${ITER},`, '  "sel": [']);
    expect(lignes[6]).toMatch(/^ {4}\d{1,3},$/);
    // Each salt differs, so the same content never gives the same file twice.
    expect((await chiffrerSauvegarde({ a: 1 }, PHRASE, ITER)).sel).not.toEqual(env.sel);
  });

  test.each([
    ['no passphrase', undefined],
    ['5 characters', 'abcde'],
    ['7 characters', 'abcdefg'],
  ])('refuses %s before any work', async (_cas, phrase) => {
    await expect(chiffrerSauvegarde({}, phrase as unknown as string)).rejects.toThrow(MESSAGE_PHRASE_TROP_COURTE);
  });

  test('the content: application, time, identity, then every module store in module order, all records as stored', async () => {
    await donnees();
    const contenu = await lireContenuSauvegarde(STRUCTURE);
    expect(Object.keys(contenu)).toEqual(['application', 'exporte_le', 'structure', ...MODULES.map((m) => m.table)]);
    expect(contenu.application).toBe('com.mirelo.cap_solveo');
    expect(contenu.exporte_le).toBe('2026-05-02T10:00:00.000Z');
    // Real, example and training records alike.
    const budget = contenu.budget_depenses as { designation: string; est_exemple: boolean; est_formation: boolean }[];
    expect(budget.filter((f) => f.est_formation).map((f) => f.designation)).toEqual(['Ciment']);
    expect(budget.some((f) => f.est_exemple)).toBe(true);
  });
});

// Code we did not write: python's cryptography (AES-GCM) and hashlib (PBKDF2).
const JUGE = `
import hashlib, json, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
e = json.load(sys.stdin)
if e.get('mode') == 'chiffrer':
    sel, iv = bytes(range(16)), bytes(range(100, 112))
    cle = hashlib.pbkdf2_hmac('sha256', e['phrase'].encode('utf-8'), sel, 600000, 32)
    donnees = AESGCM(cle).encrypt(iv, e['texte'].encode('utf-8'), None)
    print(json.dumps({'version': 1, 'algorithme': 'AES-256-GCM', 'kdf': 'PBKDF2-SHA-256', 'iterations': 600000,
                      'sel': list(sel), 'iv': list(iv), 'donnees': list(donnees)}))
else:
    f = e['fichier']
    cle = hashlib.pbkdf2_hmac('sha256', e['phrase'].encode('utf-8'), bytes(f['sel']), f['iterations'], 32)
    sys.stdout.write(AESGCM(cle).decrypt(bytes(f['iv']), bytes(f['donnees']), None).decode('utf-8'))
`;
const python = (entree: unknown) => execFileSync('python3', ['-c', JUGE], { input: JSON.stringify(entree), encoding: 'utf8' });

describe('outside judge', () => {
  test('python decrypts a file made here (600,000 iterations) to the exact content', async () => {
    await donnees();
    const texte = await fichier('Clé é|ñ ', 600000);
    const clair = python({ mode: 'dechiffrer', phrase: 'Clé é|ñ ', fichier: JSON.parse(texte) });
    expect(clair).toBe(JSON.stringify(await lireContenuSauvegarde(STRUCTURE)));
    // The practice record is in the file, as read by code we did not write.
    const budget = JSON.parse(clair).budget_depenses as { designation: string; est_formation: boolean }[];
    expect(budget.filter((f) => f.est_formation)).toEqual([expect.objectContaining({ designation: 'Ciment' })]);
  });

  test('a file encrypted by python is restored here', async () => {
    const fiche = { id: 'p1', cree_le: 'c', modifie_le: 'm', version_enregistrement: 4, op_uuid: 'o', est_exemple: false, est_formation: false, nom_complet: 'Été' };
    const texte = python({ mode: 'chiffrer', phrase: PHRASE, texte: JSON.stringify({ structure: STRUCTURE, projets_vie: [fiche] }) });
    const resultat = await restaurerFichier(texte, PHRASE, 'awa');
    expect(resultat).toEqual({ tablesRestaurees: 1, lignesRestaurees: 1, structure: STRUCTURE });
    expect((await instantane()).projets_vie).toEqual([fiche]);
  });
});

describe('restore', () => {
  test('round trip: every record back unchanged, identity stored, tombstones and other stores kept, one journal entry', async () => {
    await donnees();
    const texte = await fichier();
    const avant = await instantane();
    // Changes after the backup: a new record, an edit, a deletion.
    await enregistrerFiche('projets_vie', { code_projet: 'P-2' }, 'awa');
    await enregistrerFiche('projets_vie', { id: 'ex-module1-1', nom_complet: 'Changé' }, 'awa');
    await supprimerFiches('prestataires_contacts', ['ex-module4-1'], 'awa');
    const tombstones = await lireTombstones();

    const resultat = await restaurerFichier(texte, PHRASE, 'awa');
    const apres = await instantane();
    for (const m of MODULES) expect(apres[m.table]).toEqual(avant[m.table]);
    // As before, and now the practice record too.
    expect(resultat).toMatchObject({ tablesRestaurees: 5, lignesRestaurees: 17 + 1, structure: STRUCTURE });
    expect(apres.parametres).toEqual([{ cle: 'structure', valeur: STRUCTURE }]);
    expect(await lireTombstones()).toEqual(tombstones);
    const dernier = (await lireJournal<EntreeJournal>({ sens: 'desc', limite: 1 }))[0];
    expect([dernier.utilisateur, dernier.action, dernier.cible, dernier.details]).toEqual([
      'awa',
      'RESTAURATION_SAUVEGARDE',
      'base_locale',
      'tables=5;lignes=18',
    ]);
    expect(await verifierJournal()).toMatchObject({ intact: true });
  });

  test('a module missing from the content, or not a list, keeps its records and is not counted; no identity, none stored', async () => {
    await donnees();
    const contenu = await lireContenuSauvegarde(STRUCTURE);
    const avant = await instantane();
    const { etapes_jalons: _absent, structure: _s, ...reste } = contenu;
    const resultat = await restaurerSauvegarde({ ...reste, budget_depenses: 'pas une liste', projets_vie: [] }, 'awa');
    const apres = await instantane();
    expect(resultat).toEqual({ tablesRestaurees: 3, lignesRestaurees: 6 });
    expect(apres.projets_vie).toEqual([]);
    for (const t of ['etapes_jalons', 'budget_depenses', 'parametres']) expect(apres[t]).toEqual(avant[t]);
  });

  test('progress reaches the total once, in order', async () => {
    const fiches = Array.from({ length: 250 }, (_, i) => ({ id: `f${i}`, version_enregistrement: 1 }));
    const vus: number[] = [];
    await restaurerSauvegarde({ projets_vie: fiches }, 'awa', (fait, total) => {
      expect(total).toBe(250);
      vus.push(fait);
    });
    expect(vus.at(-1)).toBe(250);
    expect(vus).toEqual([...vus].sort((a, b) => a - b));
  });

  const changerUnNombre = (texte: string) => {
    const env = JSON.parse(texte) as EnveloppeSauvegarde;
    env.donnees[7] = (env.donnees[7] + 1) % 256;
    return texteEnveloppe(env);
  };
  const ecraser = (champ: string, valeur: unknown) => (texte: string) => JSON.stringify({ ...JSON.parse(texte), [champ]: valeur });
  // Encrypted with the right passphrase, but what it holds cannot be stored.
  const contenuIllisible = (contenu: unknown) => async () =>
    texteEnveloppe(await chiffrerSauvegarde(contenu, PHRASE, ITER));

  test.each<[string, (texte: string) => string | Promise<string>, string?]>([
    ['wrong passphrase', (t) => t, 'Autre phrase secrète'],
    ['one number of donnees changed', changerUnNombre],
    ['truncated file', (t) => t.slice(0, Math.floor(t.length * 0.6))],
    ['file cut before the tag', ecraser('donnees', [1, 2, 3])],
    ['not JSON', () => 'PK\u0003\u0004 une archive'],
    ['JSON that is not a backup', () => JSON.stringify({ version_format: 1, tables: {} })],
    ['a byte out of range', ecraser('iv', [300, ...Array(11).fill(0)])],
    ['an absurd iteration count', ecraser('iterations', 1e12)],
    ['plaintext that is not an object', contenuIllisible([1, 2])],
    ['a record without id part-way', contenuIllisible({ projets_vie: [{ id: 'a' }, { nom: 'sans id' }], structure: {} })],
  ])('%s: the single restore error, every store as before', async (_cas, alterer, phrase = PHRASE) => {
    await donnees();
    const texte = await alterer(await fichier());
    await enregistrerFiche('projets_vie', { code_projet: 'P-9' }, 'awa');
    const avant = await instantane();
    await expect(restaurerFichier(texte, phrase, 'awa')).rejects.toThrow(MESSAGE_RESTAURATION_INVALIDE);
    expect(await instantane()).toEqual(avant);
  });

  test('a storage failure part-way leaves every store as it was: nothing emptied, nothing half refilled', async () => {
    await donnees();
    const texte = await fichier();
    await enregistrerFiche('demarches_epargne', { reference_piece: 'R-1' }, 'awa');
    const avant = await instantane();
    const put = IDBObjectStore.prototype.put;
    let appels = 0;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args) {
      // Well into the third module store, after two stores were cleared and refilled.
      if (++appels === 12) throw new DOMException('Disque plein', 'QuotaExceededError');
      return put.apply(this, args as [unknown]);
    });
    await expect(restaurerFichier(texte, PHRASE, 'awa')).rejects.toThrow(MESSAGE_RESTAURATION_INVALIDE);
    expect(appels).toBe(12);
    vi.restoreAllMocks();
    expect(await instantane()).toEqual(avant);
  });

  test('the passphrase reaches no store, no local storage and no console line', async () => {
    const journalConsole = vi.spyOn(console, 'error');
    const avertissements = vi.spyOn(console, 'warn');
    await donnees();
    await restaurerFichier(await fichier(), PHRASE, 'awa');
    await restaurerFichier(await fichier(), 'mauvaise', 'awa').catch(() => {});
    const traces = JSON.stringify([await instantane(), { ...localStorage }, { ...sessionStorage }]);
    expect(traces).not.toContain(PHRASE);
    expect(JSON.stringify([...journalConsole.mock.calls, ...avertissements.mock.calls])).not.toContain(PHRASE);
  });
});

test('the summary shown before a restore: date, organisation, records per module, modules left as they are', async () => {
  await donnees();
  const resume = resumeSauvegarde(await ouvrirFichierSauvegarde(await fichier(), PHRASE));
  expect(resume).toEqual({
    exporteLe: '2026-05-02T10:00:00.000Z',
    organisation: 'Coopérative Awa',
    modules: MODULES.map((m) => ({ nom: m.nom, fiches: expect.any(Number) })),
  });
  expect(resume.modules.reduce((n, m) => n + (m.fiches ?? 0), 0)).toBe(18);
  expect(resumeSauvegarde({ exporte_le: 'hier', structure: { nomOrganisme: ' ' }, projets_vie: [] })).toEqual({
    exporteLe: null,
    organisation: null,
    modules: MODULES.map((m, i) => ({ nom: m.nom, fiches: i === 0 ? 0 : null })),
  });
});

test('dechiffrerSauvegarde reads missing or 0 iterations as 600,000', async () => {
  const env = await chiffrerSauvegarde({ ok: true }, PHRASE);
  expect(await dechiffrerSauvegarde({ ...env, iterations: 0 }, PHRASE)).toEqual({ ok: true });
  const { iterations: _i, ...sans } = env;
  expect(await dechiffrerSauvegarde(sans, PHRASE)).toEqual({ ok: true });
});

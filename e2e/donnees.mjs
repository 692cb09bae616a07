// Browser tests of the data core (digests, identifiers, record store, chained journal) in
// Debian's Chromium: on 127.0.0.1 (a secure context, like the owner's window), on
// lan.test (not one, like a collaborator's browser), and through a browser killed while
// it writes. Run: npx vite build -c vite.e2e.config.ts && node e2e/donnees.mjs
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  demarrerChromiumTuable,
  dossierFrais,
  executer,
  lancerChromium,
  nettoyer,
  preparerPageDonnees,
  racineProjet,
  servirDossier,
  tuerChromiumsRestants,
} from './banc.mjs';

const pageConstruite = join(racineProjet, '.tmp', 'e2e-donnees-dist');
if (!existsSync(join(pageConstruite, 'index.html'))) {
  console.error('donnees.mjs: build the test page first: npx vite build -c vite.e2e.config.ts');
  process.exit(2);
}

const TABLES = ['projets_vie', 'etapes_jalons', 'budget_depenses', 'prestataires_contacts', 'demarches_epargne'];
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const serveur = await servirDossier(pageConstruite);
const origines = [
  { nom: '127.0.0.1', url: serveur.local, securise: true },
  { nom: 'lan.test', url: serveur.lan, securise: false },
];
let navigateur;

// Opens the test page; with `vider`, on an empty database. Page errors are collected
// and checked by fermer().
async function ouvrirPage(contexte, url, { vider = true } = {}) {
  const page = await contexte.newPage();
  const erreurs = [];
  page.on('pageerror', (erreur) => erreurs.push(erreur.message));
  await page.goto(url);
  await preparerPageDonnees(page, { vider });
  return {
    page,
    async fermer() {
      await page.close();
      assert.deepEqual(erreurs, [], 'page errors');
    },
  };
}

// Outside judge for the digests: Node's own SHA-256 over the same UTF-8 bytes.
const textesEmpreinte = [
  '',
  'abc',
  'abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq',
  'Étape | jalon — 25 000 FCFA € 𝄞',
  `${'0'.repeat(64)}|2026-01-02T03:04:05.678Z|proprietaire|CREATION|projets_vie:ex-module1-1|version=1`,
  '\ud800 lone surrogate', // encoded as U+FFFD on both sides
  'a'.repeat(1_000_000),
];
const empreintesAttendues = textesEmpreinte.map((t) => createHash('sha256').update(t, 'utf8').digest('hex'));

// Everything a test checks about the journal and the stores, read in one go.
function lireEtat(page) {
  return page.evaluate(async (tables) => {
    const { base, fiches, journal } = window.__donnees__;
    const stores = {};
    for (const table of tables) stores[table] = await base.lireTout(table);
    return {
      verification: await journal.verifierJournal(),
      entrees: await base.lireJournal({ sens: 'asc' }),
      stores,
      tombstones: await fiches.lireTombstones(),
    };
  }, TABLES);
}

// For every record of every module store, the last record-write entry of the journal
// about it (in chain order) names its current version, with the matching action; every
// tombstone names a record that is gone, and every record the journal saw that is gone
// has its tombstone. Holds whatever interleaving or crash came before.
function verifierCoherence({ verification, entrees, stores, tombstones }) {
  assert.equal(verification.intact, true, `chain broken at ${verification.anomalieIndex}`);
  assert.equal(verification.total, entrees.length);
  const derniereEcriture = new Map();
  for (const e of entrees) {
    if (e.action === 'CREATION' || e.action === 'MODIFICATION') derniereEcriture.set(e.cible, e);
  }
  const presents = new Set();
  for (const [table, fiches] of Object.entries(stores)) {
    for (const fiche of fiches) {
      const cible = `${table}:${fiche.id}`;
      presents.add(cible);
      const entree = derniereEcriture.get(cible);
      assert.ok(entree, `no journal entry for ${cible}`);
      assert.equal(entree.details, `version=${fiche.version_enregistrement}`, cible);
      assert.equal(entree.action, fiche.version_enregistrement === 1 ? 'CREATION' : 'MODIFICATION', cible);
    }
  }
  const enterres = new Set(tombstones.map((t) => `${t.table}:${t.id}`));
  for (const cible of enterres) assert.ok(!presents.has(cible), `tombstone of a record still present: ${cible}`);
  if (tombstones.length < 2000) {
    for (const cible of derniereEcriture.keys()) {
      assert.ok(presents.has(cible) || enterres.has(cible), `record gone without a tombstone: ${cible}`);
    }
  }
}

const essaisParOrigine = origines.flatMap((origine) => [
  [
    `${origine.nom}: ${origine.securise ? 'secure' : 'non-secure'} context; SHA-256 vectors and v4 UUIDs on every path`,
    async () => {
      const { page, fermer } = await ouvrirPage(navigateur, origine.url, { vider: false });
      const resultat = await page.evaluate(async (textes) => {
        const { crypto: c } = window.__donnees__;
        const contexte = {
          securise: window.isSecureContext,
          subtle: typeof crypto.subtle,
          randomUUID: typeof crypto.randomUUID,
        };
        const chemins = {};
        for (const repli of [false, true]) {
          c.forcerRepliCrypto(repli);
          chemins[repli ? 'repli' : 'natif'] = {
            empreintes: await Promise.all(textes.map((t) => c.empreinteSha256(t))),
            synchrones: textes.map((t) => c.sha256Hex(t)),
            uuids: Array.from({ length: 500 }, () => c.nouvelUuid()),
          };
        }
        c.forcerRepliCrypto(false);
        return { contexte, chemins };
      }, textesEmpreinte);

      assert.deepEqual(
        resultat.contexte,
        origine.securise
          ? { securise: true, subtle: 'object', randomUUID: 'function' }
          : { securise: false, subtle: 'undefined', randomUUID: 'undefined' },
      );
      for (const [chemin, { empreintes, synchrones, uuids }] of Object.entries(resultat.chemins)) {
        assert.deepEqual(empreintes, empreintesAttendues, `empreinteSha256, ${chemin}`);
        assert.deepEqual(synchrones, empreintesAttendues, `sha256Hex, ${chemin}`);
        for (const uuid of uuids) assert.match(uuid, UUID_V4, chemin);
        assert.equal(new Set(uuids).size, uuids.length, `repeated UUID, ${chemin}`);
      }
      await fermer();
    },
  ],
  [
    `${origine.nom}: records get versions and journal entries; a tampered entry is found`,
    async () => {
      const { page, fermer } = await ouvrirPage(navigateur, origine.url);
      const r = await page.evaluate(async () => {
        const { base, fiches, journal } = window.__donnees__;
        const vide = await journal.verifierJournal();
        const v1 = await fiches.enregistrerFiche('projets_vie', { nom_complet: 'Maison' }, 'proprietaire');
        const v2 = await fiches.enregistrerFiche('projets_vie', { id: v1.id, lieu_projet: 'Dakar' }, 'proprietaire');
        const rejeu = await fiches.enregistrerFiche('projets_vie', { ...v2, lieu_projet: 'Thiès' }, 'collab_wifi');
        const autre = await fiches.enregistrerFiche('etapes_jalons', { designation: 'Fondations' }, 'proprietaire');
        const nb = await fiches.supprimerFiches('etapes_jalons', [autre.id, 'absente'], 'proprietaire');
        const intact = await journal.verifierJournal();
        // Change one stored entry (kept in its place in the chain): verification must name it.
        const brutes = await base.lireTout('journal');
        const cible = brutes.find((e) => e.action === 'MODIFICATION');
        await base.ecrire('journal', { ...cible, details: 'version=9' });
        return {
          vide,
          v1,
          v2,
          rejeu,
          nb,
          intact,
          tombstones: await fiches.lireTombstones(),
          stockee: await base.lire('projets_vie', v1.id),
          entrees: (await base.lireJournal({ sens: 'asc' })).map((e) => [e.action, e.cible, e.details]),
          altere: await journal.verifierJournal(),
        };
      });
      assert.deepEqual(r.vide, { intact: true, total: 0 });
      assert.match(r.v1.id, UUID_V4);
      assert.equal(r.v1.version_enregistrement, 1);
      assert.equal(r.v2.version_enregistrement, 2);
      assert.notEqual(r.v2.op_uuid, r.v1.op_uuid);
      assert.equal(r.v2.nom_complet, 'Maison', 'fields absent from an update keep their values');
      assert.equal(r.v2.cree_le, r.v1.cree_le);
      assert.deepEqual(r.rejeu, r.v2, 'a replayed operation changes nothing');
      assert.deepEqual(r.stockee, r.v2);
      assert.equal(r.nb, 2);
      assert.deepEqual(
        r.tombstones.map((t) => [t.table, t.deleted_by]),
        [
          ['etapes_jalons', 'proprietaire'],
          ['etapes_jalons', 'proprietaire'],
        ],
      );
      const id = r.v1.id;
      assert.deepEqual(r.entrees, [
        ['CREATION', `projets_vie:${id}`, 'version=1'],
        ['MODIFICATION', `projets_vie:${id}`, 'version=9'], // altered after the first verification
        ['CREATION', `etapes_jalons:${r.tombstones[0].id}`, 'version=1'],
        ['SUPPRESSION_GROUPEE', 'etapes_jalons', 'nb=2'],
      ]);
      assert.deepEqual(r.intact, { intact: true, total: 4 });
      assert.deepEqual(r.altere, { intact: false, total: 4, anomalieIndex: 1 });
      await fermer();
    },
  ],
]);

// Dozens of writes, deletions and journal appends started together, with the real clock
// and with a clock frozen on one millisecond (every entry then shares its time stamp, so
// only the append order keeps the chain).
const essaisConcurrence = origines.flatMap((origine) =>
  [false, true].map((horlogeFigee) => [
    `${origine.nom}: concurrent writes, deletions and appends lose nothing${horlogeFigee ? ' (frozen clock)' : ''}`,
    async () => {
      const { page, fermer } = await ouvrirPage(navigateur, origine.url);
      const nbOperations = await page.evaluate(async (horlogeFigee) => {
        const { fiches, horloge, journal } = window.__donnees__;
        if (horlogeFigee) horloge.fixerHorloge(() => Date.UTC(2026, 0, 2, 3, 4, 5, 678));
        const projets = [];
        for (let i = 0; i < 8; i++) {
          projets.push(await fiches.enregistrerFiche('projets_vie', { nom_complet: `P${i}` }, 'proprietaire'));
        }
        const etapes = [];
        for (let i = 0; i < 6; i++) {
          etapes.push(await fiches.enregistrerFiche('etapes_jalons', { designation: `E${i}` }, 'proprietaire'));
        }
        const operations = [];
        for (let k = 1; k <= 6; k++) {
          for (const p of projets) {
            operations.push(fiches.enregistrerFiche('projets_vie', { id: p.id, [`champ_${k}`]: k }, 'proprietaire'));
          }
          operations.push(journal.ajouterJournal('proprietaire', 'MAJ_PARAMETRES', 'structure', `essai ${k}`));
          operations.push(fiches.enregistrerFiche('budget_depenses', { designation: `D${k}` }, 'collab_wifi'));
          // The same LAN operation delivered twice at once: applied once.
          const op = { id: `rejeu-${k}`, op_uuid: `op-rejeu-${k}`, designation: 'Rejeu' };
          operations.push(fiches.enregistrerFiche('budget_depenses', op, 'collab_wifi'));
          operations.push(fiches.enregistrerFiche('budget_depenses', op, 'collab_wifi'));
          operations.push(fiches.supprimerFiches('etapes_jalons', [etapes[k - 1].id], 'proprietaire'));
        }
        await Promise.all(operations);
        horloge.fixerHorloge(null);
        return operations.length;
      }, horlogeFigee);

      const etat = await lireEtat(page);
      const { stores, entrees } = etat;
      verifierCoherence(etat);
      // 14 creations awaited first, then every operation but the 6 replays adds one entry.
      assert.equal(etat.verification.total, 14 + nbOperations - 6);
      assert.equal(stores.projets_vie.length, 8);
      for (const p of stores.projets_vie) {
        assert.equal(p.version_enregistrement, 7, p.nom_complet);
        for (let k = 1; k <= 6; k++) assert.equal(p[`champ_${k}`], k, `lost update of ${p.nom_complet}`);
        const versions = entrees.filter((e) => e.cible === `projets_vie:${p.id}`).map((e) => e.details);
        assert.deepEqual(versions, [1, 2, 3, 4, 5, 6, 7].map((v) => `version=${v}`));
      }
      assert.deepEqual(stores.etapes_jalons, []);
      assert.equal(etat.tombstones.length, 6);
      const rejeux = stores.budget_depenses.filter((f) => f.id.startsWith('rejeu-'));
      assert.equal(rejeux.length, 6);
      for (const f of rejeux) assert.equal(f.version_enregistrement, 1, f.id);
      assert.equal(stores.budget_depenses.length, 12);
      assert.equal(entrees.filter((e) => e.action === 'MAJ_PARAMETRES').length, 6);
      await fermer();
    },
  ]),
);

// Starts a long burst of writes and deletions over the five module stores in four
// parallel lanes, and returns at once: the browser is killed in the middle of it.
function lancerRafale(page, nombre) {
  return page.evaluate(
    ({ nombre, tables }) => {
      const { fiches } = window.__donnees__;
      const etat = { faites: 0, erreurs: [] };
      window.__rafale__ = etat;
      const vivants = tables.map(() => []);
      const voie = async (depart) => {
        for (let i = depart; i < nombre; i += 4) {
          const table = tables[i % tables.length];
          const ids = vivants[i % tables.length];
          const tirage = Math.random();
          try {
            if (ids.length > 3 && tirage < 0.2) {
              const [id] = ids.splice(Math.floor(Math.random() * ids.length), 1);
              await fiches.supprimerFiches(table, [id], 'proprietaire');
            } else if (ids.length > 0 && tirage < 0.6) {
              const id = ids[Math.floor(Math.random() * ids.length)];
              await fiches.enregistrerFiche(table, { id, note: i }, 'proprietaire');
            } else {
              ids.push((await fiches.enregistrerFiche(table, { note: i }, 'proprietaire')).id);
            }
          } catch (erreur) {
            etat.erreurs.push(String(erreur));
          }
          etat.faites += 1;
        }
      };
      for (let depart = 0; depart < 4; depart++) voie(depart);
    },
    { nombre, tables: TABLES },
  );
}

const essaiCrash = [
  'a browser killed in the middle of writes reopens with an intact chain and a journal entry per record version',
  async () => {
    const profil = dossierFrais('chromium-tue');
    let total = 0;
    let attente = 200 + Math.floor(Math.random() * 600);
    for (let cycle = 1, essai = 1; cycle <= 3; essai++) {
      assert.ok(essai <= 8, 'no write landed before the kill, even with long waits');
      const chrome = await demarrerChromiumTuable(profil);
      try {
        const { page } = await ouvrirPage(chrome.contexte, serveur.local, { vider: false });
        await lancerRafale(page, 2000);
        await new Promise((suite) => setTimeout(suite, attente));
        const avant = await page.evaluate(() => ({ ...window.__rafale__ }));
        await chrome.tuer();
        assert.deepEqual(avant.erreurs, [], 'operations failed before the kill');
        if (avant.faites >= 2000) throw new Error('the burst ended before the kill: make it longer');
      } finally {
        await chrome.tuer();
      }

      const relance = await demarrerChromiumTuable(profil);
      try {
        const { page, fermer } = await ouvrirPage(relance.contexte, serveur.local, { vider: false });
        const etat = await lireEtat(page);
        verifierCoherence(etat);
        await fermer();
        const ecrites = etat.verification.total - total;
        console.error(`     cycle ${cycle}: killed after ${attente} ms, ${ecrites} journal entries landed`);
        if (ecrites > 0) {
          total = etat.verification.total;
          cycle += 1;
          attente = 200 + Math.floor(Math.random() * 600);
        } else {
          attente *= 2;
        }
      } finally {
        await relance.fermer();
      }
    }
  },
];

let reussi = false;
try {
  navigateur = await lancerChromium();
  reussi = await executer([...essaisParOrigine, ...essaisConcurrence, essaiCrash]);
} finally {
  await navigateur?.close();
  tuerChromiumsRestants();
  await serveur.arreter();
  if (reussi) nettoyer();
}

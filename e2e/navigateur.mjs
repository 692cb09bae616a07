// Browser tests: the built UI and the real host commands, served by the test host,
// in Debian's Chromium. Run: node e2e/navigateur.mjs (build folder from MIRELO_BUILD).
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { demarrerHote, executer, lancerChromium, nettoyer } from './banc.mjs';

const titre = 'MIRELO Cap Solveo — Application hors ligne MIRELO';

const hote = await demarrerHote();
let navigateur;

// Opens a path of the test host in a new tab, collecting page and console errors.
async function ouvrir(chemin) {
  const page = await navigateur.newPage();
  const erreurs = [];
  page.on('pageerror', (erreur) => erreurs.push(erreur.message));
  page.on('console', (message) => {
    if (message.type() === 'error') erreurs.push(message.text());
  });
  const reponse = await page.goto(new URL(chemin, hote.url).href);
  return { page, erreurs, reponse };
}

async function verifierApplicationMontee({ page, erreurs, reponse }) {
  assert.equal(reponse.status(), 200);
  assert.equal(await page.title(), titre);
  await page.waitForFunction(() => (document.getElementById('root')?.textContent ?? '').trim() !== '');
  assert.equal(await page.evaluate(() => typeof window.__MIRELO__?.core?.invoke), 'function');
  assert.deepEqual(erreurs, []);
}

// Calls a host command from the page; answers { valeur } or { erreur: the rejection's message }.
function invoquerDepuisPage(page, cmd, args) {
  return page.evaluate(
    async ([cmd, args]) => {
      try {
        return { valeur: await window.__MIRELO__.core.invoke(cmd, args) };
      } catch (e) {
        return { erreur: e instanceof Error ? e.message : `not an Error: ${String(e)}` };
      }
    },
    [cmd, args],
  );
}

// One raw HTTP exchange, for requests that fetch() would not send.
function echangeBrut(texte) {
  const { hostname, port } = new URL(hote.url);
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), hostname, () => socket.end(texte));
    let lu = '';
    socket.on('data', (bloc) => {
      lu += bloc;
    });
    socket.on('end', () => resolve(lu));
    socket.on('error', reject);
  });
}

const essais = [
  [
    'the application loads from the test host with its security headers',
    async () => {
      const ouverture = await ouvrir('/');
      const entetes = ouverture.reponse.headers();
      assert.match(entetes['content-type'], /^text\/html; charset=utf-8$/);
      // The application mounts below with no inline script and no eval allowed.
      const politique = entetes['content-security-policy'];
      assert.match(politique, /(^|; )script-src 'self'[^;']*(;|$)/);
      assert.doesNotMatch(politique, /'unsafe-eval'/);
      assert.equal(entetes['x-content-type-options'], 'nosniff');
      await verifierApplicationMontee(ouverture);
      await ouverture.page.close();
    },
  ],
  [
    'a client-side route loads the application',
    async () => {
      const ouverture = await ouvrir('/rejoindre-equipe?invite=123456');
      await verifierApplicationMontee(ouverture);
      const adresse = await ouverture.page.evaluate(() => location.pathname + location.search);
      assert.equal(adresse, '/rejoindre-equipe?invite=123456');
      await ouverture.page.close();
    },
  ],
  [
    'a file saved through the bridge lands in Documents with its exact bytes',
    async () => {
      const { page } = await ouvrir('/');
      const octets = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
      // Line breaks every 76 characters, as MIME writers produce, are ignored.
      const base64 = octets.toString('base64').replace(/.{76}/g, '$&\r\n');
      const args = {
        dossierApp: 'MIRELO Cap Solveo',
        nomFichier: 'essai.csv',
        contenuBase64: base64,
        ouvrirApres: false,
      };
      const { valeur, erreur } = await invoquerDepuisPage(page, 'enregistrer_fichier_local', args);
      assert.equal(erreur, undefined);
      assert.equal(valeur, join(hote.utilisateur, 'Documents', 'MIRELO Cap Solveo', 'essai.csv'));
      assert.deepEqual(readFileSync(valeur), octets);
      await page.close();
    },
  ],
  [
    'refused bridge calls reject with their French text',
    async () => {
      const { page } = await ouvrir('/');
      const cas = [
        ['ouvrir_url_externe', { url: 'http://example.com' }, /^Seule l'ouverture volontaire de WhatsApp/],
        [
          'enregistrer_fichier_local',
          { dossierApp: 'Refus', nomFichier: 'refus.csv', contenuBase64: 'ab-c', ouvrirApres: false },
          /^Caractère base64 invalide$/,
        ],
        [
          'enregistrer_fichier_local',
          { dossierApp: 'Refus', nomFichier: 'refus.txt', contenuBase64: 'QUJD', ouvrirApres: true },
          /^Type de fichier non autorisé : /,
        ],
      ];
      for (const [cmd, args, attendu] of cas) {
        const { valeur, erreur } = await invoquerDepuisPage(page, cmd, args);
        assert.equal(valeur, undefined, cmd);
        assert.match(erreur, attendu);
      }
      assert.equal(existsSync(join(hote.utilisateur, 'Documents', 'Refus')), false, 'a refused call created a folder');
      await page.close();
    },
  ],
  [
    'the test host answers malformed requests with errors, never a crash',
    async () => {
      const invoke = new URL('/__hote/invoke', hote.url).href;
      const json = { 'Content-Type': 'application/json' };
      const cas = [
        [invoke, { method: 'POST', headers: json, body: 'pas du json' }, 400],
        [invoke, { method: 'POST', headers: json, body: '{"args":{}}' }, 400],
        [invoke, { method: 'POST', headers: json, body: '{"cmd":"enregistrer_fichier_local","args":[]}' }, 400],
        // Plain text is what a cross-site form may send: refused.
        [invoke, { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: '{"cmd":"x"}' }, 415],
        [invoke, { method: 'GET' }, 405],
        [invoke, { method: 'POST', headers: json, body: '{"cmd":"commande_inconnue","args":{}}' }, 200],
      ];
      for (const [url, options, statut] of cas) {
        const reponse = await fetch(url, options);
        const corps = await reponse.json();
        assert.equal(reponse.status, statut, options.body ?? options.method);
        assert.equal(corps.ok, false);
        assert.equal(typeof corps.erreur, 'string');
      }
      const tete = await fetch(hote.url, { method: 'HEAD' });
      assert.equal(tete.status, 200);
      assert.equal(await tete.text(), '');

      const trop = await echangeBrut('POST /__hote/invoke HTTP/1.1\r\nHost: x\r\nContent-Length: 200000000\r\n\r\n');
      assert.match(trop, /^HTTP\/1\.1 413 /);
      assert.match(await echangeBrut('N\u00e9importe quoi\r\n\r\n'), /^HTTP\/1\.1 400 /);
      assert.equal((await fetch(hote.url)).status, 200, 'the host still serves');
    },
  ],
];

let reussi = false;
try {
  navigateur = await lancerChromium();
  reussi = await executer(essais);
} finally {
  await navigateur?.close();
  await hote.arreter();
  if (reussi) nettoyer();
}

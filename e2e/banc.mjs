// Shared bench of the browser tests: the test host on a free port with its own user
// folders, Debian's Chromium on a fresh profile, and a tiny runner.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { closeSync, createReadStream, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const racineProjet = join(dirname(fileURLToPath(import.meta.url)), '..');
const dossierEssais = join(racineProjet, '.tmp', 'e2e');

// The flags that work on Debian 12 in a container; lan.test lets collaborator
// pages run on an origin that is not loopback (and so not a secure context).
const argumentsChromium = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--host-resolver-rules=MAP lan.test 127.0.0.1',
];

const dossiersCrees = [];

export function dossierFrais(prefixe) {
  mkdirSync(dossierEssais, { recursive: true });
  const dossier = mkdtempSync(join(dossierEssais, `${prefixe}-`));
  dossiersCrees.push(dossier);
  return dossier;
}

// Starts scripts/test-host on a free port (build folder from MIRELO_BUILD).
// USERPROFILE and LOCALAPPDATA point at a fresh folder, so saved files land there.
export async function demarrerHote() {
  const utilisateur = dossierFrais('utilisateur');
  const env = {
    ...process.env,
    USERPROFILE: utilisateur,
    LOCALAPPDATA: join(utilisateur, 'AppData', 'Local'),
    TMPDIR: dossierEssais,
  };
  const processus = spawn(join(racineProjet, 'scripts', 'test-host'), ['--port', '0'], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const fin = new Promise((resolve) => processus.once('exit', resolve));
  const url = await new Promise((resolve, reject) => {
    let lu = '';
    const delai = setTimeout(() => {
      processus.kill('SIGTERM');
      reject(new Error('the test host printed no address within 10 s'));
    }, 10_000);
    processus.stdout.on('data', (bloc) => {
      lu += bloc;
      const adresse = /mirelo-hote-test: (http:\/\/\S+)/.exec(lu);
      if (adresse) {
        clearTimeout(delai);
        resolve(adresse[1]);
      }
    });
    fin.then((code) => {
      clearTimeout(delai);
      reject(new Error(`the test host ended (code ${code}) before listening`));
    });
  });
  return {
    url,
    utilisateur,
    pid: processus.pid,
    async arreter() {
      if (processus.exitCode === null && processus.signalCode === null) processus.kill('SIGTERM');
      await fin;
    },
  };
}

// A fresh profile by default; the same folder again is the same browser restarted.
export function lancerChromium(profil = dossierFrais('chromium')) {
  return chromium.launchPersistentContext(profil, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: argumentsChromium,
    env: { ...process.env, TMPDIR: dossierEssais },
  });
}

// Serves a built folder on 127.0.0.1 (free port) for test pages that need no host.
// The same server answers as http://lan.test:PORT/ through Chromium's resolver rule:
// same files, but an origin that is not a secure context.
const typesMime = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.map': 'application/json',
};

export async function servirDossier(dossier) {
  const racine = resolve(dossier);
  const serveur = createServer((requete, reponse) => {
    let chemin;
    try {
      chemin = decodeURIComponent(new URL(requete.url, 'http://x').pathname);
    } catch {
      chemin = '';
    }
    const fichier = resolve(racine, `.${chemin.endsWith('/') ? `${chemin}index.html` : chemin}`);
    let infos;
    try {
      if (fichier.startsWith(racine + sep)) infos = statSync(fichier);
    } catch {}
    if (!infos?.isFile()) {
      reponse.writeHead(404, { 'Content-Type': 'text/plain' }).end('introuvable');
      return;
    }
    reponse.writeHead(200, {
      'Content-Type': typesMime[extname(fichier)] ?? 'application/octet-stream',
      'Content-Length': infos.size,
      'Cache-Control': 'no-store',
    });
    createReadStream(fichier).pipe(reponse);
  });
  serveur.listen(0, '127.0.0.1');
  await once(serveur, 'listening');
  const { port } = serveur.address();
  return {
    local: `http://127.0.0.1:${port}/`,
    lan: `http://lan.test:${port}/`,
    async arreter() {
      serveur.closeAllConnections();
      await new Promise((fin) => serveur.close(fin));
    },
  };
}

const chromiumsTuables = new Set();

// Starts Chromium as our own child, in its own process group, on the given profile,
// and connects over the DevTools protocol: unlike a Playwright launch, the whole
// browser can then be killed at once, as a crash would stop it.
export async function demarrerChromiumTuable(profil) {
  // A killed browser leaves its port file and profile locks behind: remove them,
  // or we would read the old port and the new browser would refuse the profile.
  for (const nom of ['DevToolsActivePort', 'SingletonLock', 'SingletonSocket', 'SingletonCookie']) {
    rmSync(join(profil, nom), { force: true });
  }
  const journal = openSync(join(profil, 'chromium.log'), 'a');
  const processus = spawn(
    '/usr/bin/chromium',
    [...argumentsChromium, `--user-data-dir=${profil}`, '--remote-debugging-port=0', 'about:blank'],
    { detached: true, stdio: ['ignore', journal, journal], env: { ...process.env, TMPDIR: dossierEssais } },
  );
  closeSync(journal);
  chromiumsTuables.add(processus.pid);
  const fin = once(processus, 'exit').then(() => chromiumsTuables.delete(processus.pid));
  let port;
  for (let attente = 0; !port; attente += 50) {
    if (processus.exitCode !== null || processus.signalCode !== null) {
      throw new Error(`Chromium ended before listening (see ${join(profil, 'chromium.log')})`);
    }
    if (attente > 20_000) {
      process.kill(-processus.pid, 'SIGKILL');
      throw new Error('Chromium wrote no DevToolsActivePort within 20 s');
    }
    await new Promise((suite) => setTimeout(suite, 50));
    try {
      port = Number(readFileSync(join(profil, 'DevToolsActivePort'), 'utf8').split('\n')[0]) || undefined;
    } catch {}
  }
  const navigateur = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  return {
    navigateur,
    contexte: navigateur.contexts()[0],
    // SIGKILL to the whole process group: browser, renderers and storage processes alike.
    async tuer() {
      try {
        process.kill(-processus.pid, 'SIGKILL');
      } catch {}
      await fin;
    },
    // A clean shutdown, then a kill if the browser has not ended within 5 s.
    async fermer() {
      const session = await navigateur.newBrowserCDPSession().catch(() => null);
      await session?.send('Browser.close').catch(() => {});
      const delai = new Promise((suite) => setTimeout(suite, 5_000));
      await Promise.race([fin, delai]);
      await this.tuer();
    },
  };
}

// For the data core's test page (e2e/donnees/): waits for the page to expose the core;
// with `vider`, deletes the database first and reloads, so the page starts on an empty one.
export async function preparerPageDonnees(page, { vider = false } = {}) {
  await page.waitForFunction(() => window.__donnees__ !== undefined);
  if (!vider) return;
  await page.evaluate(
    () =>
      new Promise((fini, echec) => {
        const requete = indexedDB.deleteDatabase(window.__donnees__.nomBaseDeDonnees);
        requete.onsuccess = fini;
        requete.onerror = () => echec(requete.error);
        requete.onblocked = () => echec(new Error('the database is still open in another page'));
      }),
  );
  await page.reload();
  await page.waitForFunction(() => window.__donnees__ !== undefined);
}

// Kills the browsers that a failed or stuck test left running.
export function tuerChromiumsRestants() {
  for (const pid of chromiumsTuables) {
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {}
  }
}

// Runs the tests in order, one line each; sets a non-zero exit code on failure.
// A test that hangs (a page promise that never settles) fails after `delaiMs`.
export async function executer(tous, { delaiMs = 180_000 } = {}) {
  // An argument keeps only the tests whose name contains it: node e2e/coquille.mjs journal
  const filtre = process.argv[2] ?? '';
  const essais = tous.filter(([nom]) => nom.includes(filtre));
  let echecs = 0;
  for (const [nom, essai] of essais) {
    const debut = performance.now();
    let minuteur;
    try {
      await Promise.race([
        essai(),
        new Promise((_, echec) => {
          minuteur = setTimeout(() => echec(new Error(`no answer within ${delaiMs / 1000} s`)), delaiMs);
        }),
      ]);
      console.log(`ok   ${nom} (${Math.round(performance.now() - debut)} ms)`);
    } catch (erreur) {
      echecs += 1;
      console.log(`FAIL ${nom}\n     ${String(erreur?.stack ?? erreur).split('\n').join('\n     ')}`);
    } finally {
      clearTimeout(minuteur);
    }
  }
  console.log(`${essais.length - echecs} passed, ${echecs} failed`);
  if (echecs > 0) process.exitCode = 1;
  return echecs === 0;
}

/** Runs the tests against `hote`, then stops it; this run's folders go when every test passed. */
export async function executerAvecHote(hote, essais) {
  let reussi = false;
  try {
    reussi = await executer(essais);
  } finally {
    await hote.arreter();
    if (reussi) nettoyer();
  }
}

// Removes the folders of this run (kept after a failure, to look into).
export function nettoyer() {
  for (const dossier of dossiersCrees.splice(0)) rmSync(dossier, { recursive: true, force: true });
}

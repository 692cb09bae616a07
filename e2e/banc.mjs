// Shared bench of the browser tests: the test host on a free port with its own user
// folders, Debian's Chromium on a fresh profile, and a tiny runner.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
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
    async arreter() {
      if (processus.exitCode === null && processus.signalCode === null) processus.kill('SIGTERM');
      await fin;
    },
  };
}

export function lancerChromium() {
  return chromium.launchPersistentContext(dossierFrais('chromium'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: argumentsChromium,
    env: { ...process.env, TMPDIR: dossierEssais },
  });
}

// Runs the tests in order, one line each; sets a non-zero exit code on failure.
export async function executer(essais) {
  let echecs = 0;
  for (const [nom, essai] of essais) {
    const debut = performance.now();
    try {
      await essai();
      console.log(`ok   ${nom} (${Math.round(performance.now() - debut)} ms)`);
    } catch (erreur) {
      echecs += 1;
      console.log(`FAIL ${nom}\n     ${String(erreur?.stack ?? erreur).split('\n').join('\n     ')}`);
    }
  }
  console.log(`${essais.length - echecs} passed, ${echecs} failed`);
  if (echecs > 0) process.exitCode = 1;
  return echecs === 0;
}

// Removes the folders of this run (kept after a failure, to look into).
export function nettoyer() {
  for (const dossier of dossiersCrees.splice(0)) rmSync(dossier, { recursive: true, force: true });
}

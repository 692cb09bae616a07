// Helpers of the browser window mode's test and benchmark: a virtual screen, a user whose every
// folder is fresh, and `mirelo --navigateur` started as a user would, with Debian's Chromium
// found on PATH. The `chromium` it finds is a wrapper that adds what a container needs (no
// sandbox as root, no GPU) and a DevTools port, through which the test drives the page it opened.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { chmodSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { racineProjet } from './banc.mjs';

export const PORT_NAVIGATEUR = 47810;
export const ORIGINE = `http://127.0.0.1:${PORT_NAVIGATEUR}`;
export const binaireMirelo = join(resolve(racineProjet, process.env.MIRELO_BUILD ?? 'build'), 'mirelo');

const attendre = (ms) => new Promise((suite) => setTimeout(suite, ms));

/** Xvfb on a display it picks itself; DISPLAY for the programs started afterwards. */
export async function demarrerXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const fin = once(xvfb, 'exit');
  let lu = '';
  xvfb.stdio[3].on('data', (bloc) => {
    lu += bloc;
  });
  for (let attente = 0; !lu.includes('\n'); attente += 50) {
    if (attente > 10_000 || xvfb.exitCode !== null) throw new Error('Xvfb did not start');
    await attendre(50);
  }
  return {
    affichage: `:${lu.trim()}`,
    async arreter() {
      xvfb.kill('SIGTERM');
      await fin;
    },
  };
}

/**
 * A user in `dossier`: HOME, the data and documents folders, and a PATH whose `chromium` is the
 * wrapper; it writes the arguments it got, one a line, to `fichierArguments`, and the browser's
 * process id to `fichierPid`.
 */
export function preparerUtilisateur(dossierDonne, affichage) {
  const dossier = resolve(dossierDonne); // the program takes only absolute PATH entries
  const bin = join(dossier, 'bin');
  mkdirSync(bin, { recursive: true });
  const fichierArguments = join(dossier, 'arguments-chromium.txt');
  const fichierPid = join(dossier, 'chromium.pid');
  const wrapper = join(bin, 'chromium');
  writeFileSync(
    wrapper,
    `#!/bin/sh
printf '%s\\n' "$@" > '${fichierArguments}'
echo $$ > '${fichierPid}'
exec /usr/bin/chromium --no-sandbox --disable-gpu --disable-dev-shm-usage --disable-background-networking \\
  --disable-component-update --disable-sync --disable-quic --password-store=basic --remote-debugging-port=0 "$@"
`,
  );
  chmodSync(wrapper, 0o755);
  const local = join(dossier, 'local');
  return {
    dossier,
    fichierArguments,
    fichierPid,
    profilNavigateur: join(local, 'MIRELO', 'com.mirelo.cap-solveo', 'navigateur'),
    documents: join(dossier, 'utilisateur', 'Documents'),
    env: {
      ...process.env,
      PATH: `${bin}:${process.env.PATH}`,
      DISPLAY: affichage,
      HOME: dossier,
      XDG_DATA_HOME: join(dossier, 'donnees'),
      XDG_CONFIG_HOME: join(dossier, 'config'),
      XDG_CACHE_HOME: join(dossier, 'cache'),
      USERPROFILE: join(dossier, 'utilisateur'),
      LOCALAPPDATA: local,
      TMPDIR: dossier,
    },
  };
}

/** Starts `mirelo --navigateur` for the user; `fin` resolves with its exit code, `sortie()` is what it wrote. */
export function lancerMirelo(utilisateur) {
  // A port file of the last run would be read before the new browser writes its own.
  rmSync(join(utilisateur.profilNavigateur, 'DevToolsActivePort'), { force: true });
  const debutMs = Date.now();
  const processus = spawn(binaireMirelo, ['--navigateur'], { env: utilisateur.env, stdio: ['ignore', 'pipe', 'pipe'] });
  let sortie = '';
  processus.stdout.on('data', (bloc) => {
    sortie += bloc;
  });
  processus.stderr.on('data', (bloc) => {
    sortie += bloc;
  });
  const fin = new Promise((fini) => processus.once('exit', (code, signal) => fini(code ?? signal)));
  return { processus, debutMs, fin, sortie: () => sortie };
}

/** The page the program's browser opened on its own origin, through the browser's DevTools port. */
export async function pageDeLApplication(utilisateur, mirelo) {
  let port;
  for (let attente = 0; !port; attente += 50) {
    if (mirelo.processus.exitCode !== null) throw new Error(`mirelo ended before its browser opened: ${mirelo.sortie()}`);
    if (attente > 30_000) throw new Error('the browser wrote no DevToolsActivePort within 30 s');
    await attendre(50);
    try {
      port = Number(readFileSync(join(utilisateur.profilNavigateur, 'DevToolsActivePort'), 'utf8').split('\n')[0]) || undefined;
    } catch {}
  }
  const navigateur = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  const contexte = navigateur.contexts()[0];
  for (let attente = 0; ; attente += 50) {
    const page = contexte.pages().find((p) => p.url().startsWith(ORIGINE));
    if (page) return { navigateur, contexte, page };
    if (attente > 30_000) throw new Error(`no page on ${ORIGINE}: ${contexte.pages().map((p) => p.url())}`);
    await attendre(50);
  }
}

/** Waits for the program to end; its exit code, or throws after `delaiMs`. */
export async function finDeMirelo(mirelo, delaiMs = 15_000) {
  let minuteur;
  const delai = new Promise((_, echec) => {
    minuteur = setTimeout(() => echec(new Error(`mirelo still running ${delaiMs} ms later`)), delaiMs);
  });
  try {
    return await Promise.race([mirelo.fin, delai]);
  } finally {
    clearTimeout(minuteur);
  }
}

/** Stops what a failed test left running: the browser, which ends the program, else the program. */
export async function arreterMirelo(utilisateur, mirelo) {
  if (mirelo.processus.exitCode !== null || mirelo.processus.signalCode !== null) return;
  try {
    process.kill(Number(readFileSync(utilisateur.fichierPid, 'utf8')), 'SIGKILL');
    await finDeMirelo(mirelo, 5_000);
  } catch {
    mirelo.processus.kill('SIGKILL');
    await mirelo.fin;
  }
}

// UI boot figures, in Chromium served by the test host of MIRELO_BUILD: the time from
// navigation start to the dashboard's quick-access buttons being present and enabled, median of
// 7 loads of an unlocked page (the owner set up, then reloads of the same tab, which keep the
// session: no PIN is typed, the lock screen never shows); the first load on a fresh profile,
// to the first set-up form being ready; and the size of the script the built UI (MIRELO_DIST,
// default dist/) runs before its first paint, raw and through Brotli at quality 11.
// Prints only "name: value unit" lines on stdout.
import { execFileSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { demarrerHote, nettoyer, racineProjet } from '../e2e/banc.mjs';
import { atteindreTableauDeBord, avecNavigateurFrais } from '../e2e/outils-coquille.mjs';

const CHARGEMENTS = 7;

// Runs in the page before its own scripts: notes performance.now() (milliseconds since
// performance.timeOrigin, the navigation start) at the first DOM change after which the five
// quick-access buttons exist and none is disabled, or the first set-up's submit button is there.
function guetterPremierEcran() {
  const pret = () => {
    const boutons = document.querySelectorAll('[data-testid^="acces-module-"]');
    if (boutons.length === 5 && [...boutons].every((b) => !b.disabled)) return true;
    return [...document.querySelectorAll('button[type="submit"]')].some(
      (b) => b.textContent.trim() === 'Créer le compte et démarrer' && !b.disabled,
    );
  };
  const observateur = new MutationObserver(() => {
    if (window.__premierEcranPret === undefined && pret()) {
      window.__premierEcranPret = performance.now();
      observateur.disconnect();
    }
  });
  observateur.observe(document, { childList: true, subtree: true, attributes: true });
}

// One fresh profile: the first load creates the database and shows the first set-up (a user's
// very first start); once the owner is set up, the following loads open the dashboard unlocked.
function mesurerDemarrages(url) {
  return avecNavigateurFrais(async (contexte) => {
    const page = await contexte.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.addInitScript(guetterPremierEcran);
    const mesures = [];
    for (let i = 0; i <= CHARGEMENTS; i += 1) {
      await page.goto(url);
      await page.waitForFunction(() => window.__premierEcranPret !== undefined, null, { timeout: 30_000 });
      mesures.push(await page.evaluate(() => window.__premierEcranPret));
      if (i === 0) await atteindreTableauDeBord(page);
    }
    return mesures;
  });
}

const mediane = (valeurs) => [...valeurs].sort((a, b) => a - b)[Math.floor(valeurs.length / 2)];

const hote = await demarrerHote();
let premier;
let suivants;
try {
  [premier, ...suivants] = await mesurerDemarrages(hote.url);
} finally {
  await hote.arreter();
}
nettoyer();
console.error(`ui boot loads (ms): first ${Math.round(premier)}, then ${suivants.map(Math.round).join(' ')}`);
console.log(`ui_boot_to_dashboard_median: ${Math.round(mediane(suivants))} ms`);
console.log(`ui_boot_first_start: ${Math.round(premier)} ms`);

// The script the page runs before its first paint: index.html's module script and the chunks it
// preloads (the other screens load on their first visit).
const dist = resolve(racineProjet, process.env.MIRELO_DIST ?? 'dist');
const index = readFileSync(join(dist, 'index.html'), 'utf8');
const scripts = [...index.matchAll(/<script type="module"[^>]*src="([^"]+)"|<link rel="modulepreload"[^>]*href="([^"]+)"/g)]
  .map((m) => join(dist, m[1] ?? m[2]));
if (scripts.length === 0) throw new Error(`no module script in ${join(dist, 'index.html')}`);
const taille = (chemins) => chemins.reduce((somme, chemin) => somme + statSync(chemin).size, 0);
const brotli = (chemins) =>
  chemins.reduce((somme, chemin) => somme + execFileSync('brotli', ['-c', '-q', '11', chemin], { maxBuffer: 1 << 28 }).length, 0);
console.log(`ui_main_chunk_size: ${taille(scripts)} bytes`);
console.log(`ui_main_chunk_brotli: ${brotli(scripts)} bytes`);

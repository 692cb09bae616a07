// UI boot figures: time from navigation start to the dashboard's quick-access buttons
// being present and enabled (median of 7 loads of a page whose database exists, and the
// first load on a fresh profile, in Chromium served by the test host of MIRELO_BUILD), and the size of the main script chunk of
// the built UI (MIRELO_DIST, default dist/) raw and through Brotli at quality 11.
// Prints only "name: value unit" lines on stdout.
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { demarrerHote, nettoyer, racineProjet } from '../e2e/banc.mjs';
import { avecNavigateurFrais } from '../e2e/outils-coquille.mjs';

const CHARGEMENTS = 7;

// Runs in the page before its own scripts: notes performance.now() (milliseconds since
// performance.timeOrigin, the navigation start) at the first DOM change after which the
// five quick-access buttons exist and none is disabled.
function guetterAccesRapide() {
  const pret = () => {
    const boutons = document.querySelectorAll('[data-testid^="acces-module-"]');
    return boutons.length === 5 && [...boutons].every((b) => !b.disabled);
  };
  const observateur = new MutationObserver(() => {
    if (window.__accesRapidePret === undefined && pret()) {
      window.__accesRapidePret = performance.now();
      observateur.disconnect();
    }
  });
  observateur.observe(document, { childList: true, subtree: true, attributes: true });
}

// One fresh profile: the first load creates the database (a user's very first start), the
// following loads open it as every later start does.
function mesurerDemarrages(url) {
  return avecNavigateurFrais(async (contexte) => {
    const page = await contexte.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.addInitScript(guetterAccesRapide);
    const mesures = [];
    for (let i = 0; i <= CHARGEMENTS; i += 1) {
      await page.goto(url);
      await page.waitForFunction(() => window.__accesRapidePret !== undefined, null, { timeout: 30_000 });
      mesures.push(await page.evaluate(() => window.__accesRapidePret));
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

const dist = resolve(racineProjet, process.env.MIRELO_DIST ?? 'dist');
const dossierScripts = join(dist, 'assets');
const principal = readdirSync(dossierScripts)
  .filter((nom) => nom.endsWith('.js'))
  .map((nom) => ({ chemin: join(dossierScripts, nom), taille: statSync(join(dossierScripts, nom)).size }))
  .sort((a, b) => b.taille - a.taille)[0];
if (!principal) throw new Error(`no script in ${dossierScripts}`);
const compresse = execFileSync('brotli', ['-c', '-q', '11', principal.chemin], { maxBuffer: 1 << 28 });
console.log(`ui_main_chunk_size: ${principal.taille} bytes`);
console.log(`ui_main_chunk_brotli: ${compresse.length} bytes`);

// PIN check figures in Chromium served by the test host of MIRELO_BUILD: one unlock of the lock
// screen, timed in the page from the press on "Déverrouiller l'application" to the first frame
// painted with the dashboard (the typed PIN derived by the test host's command, as the window has
// its host derive it), and one bare PBKDF2-HMAC-SHA-256 derivation of 600,000 iterations through
// the page's Web Crypto, for comparison. Medians of 5. Prints only "name: value unit" lines on
// stdout; runs go to stderr.
import { demarrerHote, nettoyer } from '../e2e/banc.mjs';
import {
  attendreTableauDeBord,
  avecNavigateurFrais,
  boutonDeverrouiller,
  ouvrirTableauDeBord,
  remplirDeverrouillage,
} from '../e2e/outils-coquille.mjs';
import { mediane } from '../e2e/outils-modules.mjs';

const RUNS = 5;

// Armed in the page before the press: resolves with the milliseconds from the press (capture
// phase, before the application's handlers) to the frame after the dashboard's title appears.
function armerDeverrouillage() {
  window.__mesure = new Promise((fini) => {
    let debut;
    const observateur = new MutationObserver(() => {
      const titre = [...document.querySelectorAll('h1')].some((h) => h.textContent.startsWith('Tableau de bord — '));
      if (debut === undefined || !titre) return;
      observateur.disconnect();
      requestAnimationFrame(() => setTimeout(() => fini(performance.now() - debut)));
    });
    document.addEventListener(
      'click',
      () => {
        debut = performance.now();
        observateur.observe(document.body, { childList: true, subtree: true, characterData: true });
      },
      { capture: true, once: true },
    );
  });
}

async function deriverUneFois() {
  const sel = crypto.getRandomValues(new Uint8Array(16));
  const debut = performance.now();
  const cle = await crypto.subtle.importKey('raw', new TextEncoder().encode('739418'), 'PBKDF2', false, ['deriveBits']);
  await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations: 600_000 }, cle, 256);
  return performance.now() - debut;
}

const hote = await demarrerHote();
const deverrouillages = [];
const derivations = [];
try {
  await avecNavigateurFrais(async (contexte) => {
    const { page } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });
    for (let i = 0; i < RUNS; i += 1) {
      await page.getByRole('button', { name: 'Verrouiller la session' }).click();
      await boutonDeverrouiller(page).waitFor();
      await page.evaluate(armerDeverrouillage);
      await remplirDeverrouillage(page);
      deverrouillages.push(await page.evaluate(() => window.__mesure));
      await attendreTableauDeBord(page);
    }
    for (let i = 0; i < RUNS; i += 1) derivations.push(await page.evaluate(deriverUneFois));
  });
} finally {
  await hote.arreter();
}
nettoyer();
console.error(`pin unlock runs (ms): ${deverrouillages.map(Math.round).join(' ')}`);
console.error(`pbkdf2 600000 runs (ms): ${derivations.map(Math.round).join(' ')}`);
console.log(`pin_unlock_chromium_median: ${Math.round(mediane(deverrouillages))} ms`);
console.log(`pin_pbkdf2_600k_chromium_median: ${Math.round(mediane(derivations))} ms`);

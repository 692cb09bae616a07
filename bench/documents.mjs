// A 500-record landscape listing of the budget module exported with "Exporter PDF sélection" at
// 1200 × 800: time from the click to the status message, first after page load (the PDF worker
// starts loading its engine when the module screen opens, just before the click) and repeated
// (median of 5), and the longest main-thread task seen meanwhile.
// Prints only "name: value unit" lines on stdout.
import { demarrerHote, nettoyer } from '../e2e/banc.mjs';
import { avecNavigateurFrais, ouvrirTableauDeBord } from '../e2e/outils-coquille.mjs';
import { ecrireFiches, fichesBudget, mediane, ouvrirModule } from '../e2e/outils-modules.mjs';

const hote = await demarrerHote();
try {
  await avecNavigateurFrais(async (contexte) => {
    const { page } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1200, hauteur: 800 });
    await ecrireFiches(page, 'budget_depenses', fichesBudget(500, { prefixe: 'pdf' }), { vider: true });
    await page.reload();
    await page.getByTestId('barre-laterale').waitFor();
    await ouvrirModule(page, 'module3');
    await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
    await page.evaluate(() => {
      window.__tacheMax = 0;
      new PerformanceObserver((liste) => {
        for (const t of liste.getEntries()) window.__tacheMax = Math.max(window.__tacheMax, t.duration);
      }).observe({ type: 'longtask' });
    });
    const exporter = async () => {
      await page.evaluate(() => document.querySelector('[data-testid="message-info-module"] button[aria-label="Fermer le message"]')?.click());
      const debut = await page.evaluate(() => performance.now());
      await page.getByTestId('bouton-pdf-selection').click();
      await page.getByTestId('message-info-module').filter({ hasText: 'Paysage' }).waitFor({ timeout: 120_000 });
      return (await page.evaluate(() => performance.now())) - debut;
    };
    const premier = await exporter();
    const suivants = [];
    for (let i = 0; i < 5; i += 1) suivants.push(await exporter());
    console.error(`runs: ${[premier, ...suivants].map(Math.round).join(', ')} ms`);
    console.log(`pdf_listing_500_landscape_first: ${Math.round(premier)} ms`);
    console.log(`pdf_listing_500_landscape_repeat: ${Math.round(mediane(suivants))} ms`);
    console.log(`pdf_listing_500_longest_task: ${Math.round(await page.evaluate(() => window.__tacheMax))} ms`);
  });
} finally {
  await hote.arreter();
  nettoyer();
}

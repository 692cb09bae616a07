// A module certificate downloaded with "Télécharger en PDF officiel" at 1200 × 800: time from the
// click to the saving message (the file is then on disk), first of the session (no module screen
// was opened before: the PDF worker starts loading its engine when the title window opens, just
// before the click), repeated (median of 5), and first of a fresh page when the click comes 5 s
// after the window opened, as when the title is read first.
// Prints only "name: value unit" lines on stdout.
import { demarrerHote, nettoyer } from '../e2e/banc.mjs';
import { avecNavigateurFrais, ouvrirTableauDeBord } from '../e2e/outils-coquille.mjs';
import { ecrireFiches, mediane } from '../e2e/outils-modules.mjs';

const MODULES = ['module1', 'module2', 'module3', 'module4', 'module5'];
const hote = await demarrerHote();
try {
  await avecNavigateurFrais(async (contexte) => {
    const { page } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1200, hauteur: 800 });
    await page.getByTestId('barre-laterale').getByTestId('nav-formation').click();
    const ligne = await page.getByTestId('formation-progression').innerText();
    const apprenant = /Apprenant : (.+?) · Progression/.exec(ligne)[1];
    const resultats = MODULES.map((id, i) => ({
      id: `${apprenant}::${id}`,
      apprenant_id: apprenant,
      module_id: id,
      etat: 'reussi',
      note: 16,
      date_reussite: '02/03/2026',
      date_delivrance: '02/03/2026',
      reference: `CERT-PRJ-${id.toUpperCase()}-000${i}`,
    }));
    await ecrireFiches(page, 'formation', resultats, { vider: true });
    // A fresh page: nothing of the PDF engine loaded yet.
    await page.reload();
    await page.getByTestId('barre-laterale').getByTestId('nav-formation').click();
    await page.getByTestId('certificat-module1').waitFor();

    const telecharger = async (id, lectureMs = 0) => {
      await page.getByTestId(`certificat-${id}`).click();
      const fenetre = page.getByTestId('fenetre-titre');
      if (lectureMs) await page.waitForTimeout(lectureMs);
      const debut = await page.evaluate(() => performance.now());
      await fenetre.getByTestId('telecharger-titre-pdf').click();
      await fenetre.getByTestId('titre-message').filter({ hasText: 'Fichier enregistré dans : ' }).waitFor({ timeout: 120_000 });
      const duree = (await page.evaluate(() => performance.now())) - debut;
      await fenetre.getByRole('button', { name: 'Fermer' }).click();
      return duree;
    };
    const premier = await telecharger('module1');
    const suivants = [];
    for (const id of MODULES) suivants.push(await telecharger(id));
    await page.reload();
    await page.getByTestId('barre-laterale').getByTestId('nav-formation').click();
    const apresLecture = await telecharger('module1', 5000);
    console.error(`runs: ${[premier, ...suivants, apresLecture].map(Math.round).join(', ')} ms`);
    console.log(`pdf_certificate_first: ${Math.round(premier)} ms`);
    console.log(`pdf_certificate_repeat: ${Math.round(mediane(suivants))} ms`);
    console.log(`pdf_certificate_first_after_5s_reading: ${Math.round(apresLecture)} ms`);
  });
} finally {
  await hote.arreter();
  nettoyer();
}

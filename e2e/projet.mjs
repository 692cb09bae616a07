// Browser tests of the project page with the examples: opened from a project's sheet at the
// window's size and from the dashboard on the phone; its progress, charts and totals; the layout
// at 800 × 533 and 1920 × 1080 too; its A4 PDF judged by poppler; an accessibility scan.
// Run: node e2e/projet.mjs [part of a test name]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { demarrerHote, executerAvecHote } from './banc.mjs';
import { avecNavigateurFrais, capturer, chargerExemples, ouvrirTableauDeBord, violationsGraves } from './outils-coquille.mjs';
import { cheminEnregistre, ouvrirModule } from './outils-modules.mjs';

const hote = await demarrerHote();
const VILLA = 'Construction Villa Familiale Kintélé';
const texte = async (locator) => (await locator.innerText()).replace(/\s+/g, ' ').trim();

async function verifierPage(page, nom) {
  const pageProjet = page.getByTestId('page-projet');
  await pageProjet.waitFor();
  assert.match(await texte(page.getByTestId('titre-page-projet')), new RegExp(`^Exemple ${VILLA}$`, 'i'), nom);
  assert.equal(await page.getByRole('progressbar', { name: 'Étapes terminées' }).getAttribute('value'), '0', nom);
  assert.equal(
    await page.getByRole('img', { name: /^Budget du projet/ }).getAttribute('aria-label'),
    'Budget du projet — Prévu : 2 600 000 FCFA, Payé : 1 800 000 FCFA, Reste à payer : 800 000 FCFA',
    nom,
  );
  await page.getByRole('img', { name: 'Épargne du projet — Épargne cumulée : 750 000 FCFA, Budget cible : 28 000 000 FCFA' }).waitFor();
  assert.equal(
    await texte(page.getByTestId('total-prestataires')),
    'Soldes des contrats 2 000 000 FCFA · reste sur le budget 800 000 FCFA',
    nom,
  );
  // The stage due in 7 days is the project's own due line.
  assert.match(await texte(page.getByTestId('projet-a-faire')), /^À faire \(1\) .*Coulage chaînage haut et pose charpente.*Dans 7 jours$/, nom);
  const depasse = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(depasse <= 0, `${nom}: the page is ${depasse} px wider than the window`);
  assert.deepEqual(await violationsGraves(page), [], nom);
}

const essais = [
  [
    'the project page from a project sheet at 1200 × 800, at 800 × 533 and 1920 × 1080, and its A4 PDF',
    () =>
      avecNavigateurFrais(async (contexte) => {
        // The examples' dates are fixed: so is today.
        await contexte.clock.setFixedTime(new Date(2026, 11, 15, 10));
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1200, hauteur: 800 });
        await chargerExemples(page);
        await ouvrirModule(page, 'module1');
        await page.getByTestId('bouton-ouvrir-ex-module1-1').click();
        await page.getByTestId('bouton-page-projet').click();
        await verifierPage(page, '1200 px');
        await capturer(page, 'projet-1200');
        for (const [largeur, hauteur] of [
          [800, 533],
          [1920, 1080],
        ]) {
          await page.setViewportSize({ width: largeur, height: hauteur });
          await page.waitForTimeout(100);
          const depasse = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
          assert.ok(depasse <= 0, `${largeur} px: the page is ${depasse} px wider than the window`);
        }
        await page.setViewportSize({ width: 1200, height: 800 });

        await page.getByTestId('bouton-pdf-projet').click();
        const message = page.getByTestId('message-projet').filter({ hasText: 'Portrait (A4 vertical)' });
        await message.waitFor({ timeout: 30_000 });
        const chemin = cheminEnregistre(await message.innerText()).replace(/ \(Portrait.*$/, '');
        assert.match(chemin, /projet-PRJ-2026-001-\d+\.pdf$/);
        const info = execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
        assert.match(info, /Page size:\s+595\.28 x 841\.89 pts \(A4\)/, info);
        const contenu = execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' });
        assert.ok(contenu.includes(VILLA.toUpperCase()), contenu);
        assert.match(contenu, /Total budget .*2 600 000 FCFA +1 800 000 FCFA +800 000 FCFA/, contenu);
        assert.match(contenu, /Total épargne .*750 000 FCFA/, contenu);

        // The browser's Back returns to the project's sheet.
        await page.evaluate(() => history.back());
        await page.getByTestId('fiche-detail').waitFor();
        assert.equal(await texte(page.getByTestId('fiche-nom_complet')), VILLA);
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    'the project page from the dashboard on the phone (390 × 844)',
    () =>
      avecNavigateurFrais(async (contexte) => {
        await contexte.clock.setFixedTime(new Date(2026, 11, 15, 10));
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 390, hauteur: 844 });
        await chargerExemples(page);
        const projets = page.getByTestId('projets-accueil');
        assert.equal(await texte(projets.getByRole('heading')), 'Projets en cours (4)');
        await projets.getByTestId('projet-accueil-ex-module1-1').click();
        await verifierPage(page, '390 px');
        await capturer(page, 'projet-390');
        // A record of the page opens its sheet.
        await page.getByTestId('projet-budget').getByRole('button', { name: 'Tôles bac alu et bois de charpente' }).click();
        assert.equal(await texte(page.getByTestId('fiche-numero_poste')), 'BUD-PRJ-101');
        assert.deepEqual(erreurs, []);
      }),
  ],
];

await executerAvecHote(hote, essais);

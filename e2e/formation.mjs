// Browser tests of training, help and About through the test host: a record practised in training
// mode stays out of the real list and counters, the five evaluations passed unlock the diploma,
// whose PDF and a certificate are written through the host and judged by poppler; the help lists
// each module's mandatory fields as the module definitions say; About shows the public version and
// the maker's images; no serious or critical accessibility violation on the three screens, at the
// window's size and on a phone. Screenshots in build/captures/.
// Run: node e2e/formation.mjs [part of a test name]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { runnerImport } from 'vite';
import { demarrerHote, executerAvecHote, racineProjet } from './banc.mjs';
import { avecNavigateurFrais, capturer, ouvrirTableauDeBord, violationsGraves } from './outils-coquille.mjs';
import { attendreMessage, remplirFormulaire } from './outils-modules.mjs';

// The module definitions and the questions, as the UI has them.
const charger = async (chemin) =>
  (await runnerImport(join(racineProjet, chemin), { configFile: false, logLevel: 'error' })).module;
const { MODULES } = await charger('ui/model/definitions.ts');
const { questionsEvaluation } = await charger('ui/training/evaluation.ts');

const BUREAU = { largeur: 1200, hauteur: 800 };
const TELEPHONE = { largeur: 390, hauteur: 844 };
const BUDGET = MODULES.find((m) => m.id === 'module3');
const POSTE_ESSAI = {
  code_projet: 'PRJ-ESSAI-001',
  designation: 'Carrelage essai formation',
  categorie_budget: 'Matériaux & Travaux',
  fournisseur: 'Dépôt essai',
  mode_reglement: 'Wave',
  statut: 'À payer',
  quantite: '4',
  prix_unitaire: '15000',
  montant_verse: '0',
};

const hote = await demarrerHote();

/** Opens a screen from the side bar, or on a phone from the "Plus" panel of the dashboard. */
async function allerA(page, ecran) {
  const laterale = page.getByTestId('barre-laterale');
  if (await laterale.isVisible()) {
    await laterale.getByTestId(`nav-${ecran}`).click();
  } else {
    // Secondary screens show no bottom bar on a phone: home first.
    const accueil = page.getByTestId('contexte-accueil');
    if (await accueil.isVisible()) await accueil.click();
    await page.getByTestId('bouton-plus').click();
    await page.getByTestId('menu-plus').getByTestId(`nav-${ecran}`).click();
  }
  await page.getByTestId(ecran === 'accueil' ? 'tableau-de-bord' : `ecran-${ecran}`).waitFor();
}

/** Answers a module's evaluation with the first `bonnes` questions right, and submits it. */
async function evaluer(page, module, bonnes) {
  await page.getByTestId(`evaluer-${module.id}`).click();
  const quiz = page.getByTestId('quiz-formation');
  const groupes = quiz.locator('fieldset');
  for (const [i, q] of questionsEvaluation(module).entries()) {
    const choix = i < bonnes ? q.bonneIndex : (q.bonneIndex + 1) % 3;
    await groupes.nth(i).getByRole('radio').nth(choix).check();
  }
  await page.getByTestId('soumettre-quiz-formation').click();
  await quiz.waitFor({ state: 'detached' });
  return (await page.getByTestId('formation-message').innerText()).trim();
}

/** Downloads the open title; returns the saved file's path, checked by poppler, and its text. */
async function telechargerTitre(page) {
  const fenetre = page.getByTestId('fenetre-titre');
  await fenetre.getByTestId('telecharger-titre-pdf').click();
  const message = fenetre.getByTestId('titre-message');
  await message.filter({ hasText: 'Fichier enregistré dans : ' }).waitFor({ timeout: 60_000 });
  const chemin = (await message.innerText()).replace(/^.*dans : /, '').trim();
  assert.ok(existsSync(chemin), chemin);
  const info = execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
  assert.match(info, /Page size:\s+595\.28 x 841\.89 pts/, 'A4 portrait');
  assert.match(info, /Pages:\s+1\n/);
  return { chemin, texte: execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ') };
}

const essais = [
  [
    'practice stays out of real data; five evaluations passed give the diploma, downloaded with a certificate',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, BUREAU);
        await allerA(page, 'formation');
        const apprenant = /Apprenant : (.+?) · Progression/.exec(await page.getByTestId('formation-progression').innerText())[1];

        // One record practised on the budget module.
        await page.getByTestId(`formation-${BUDGET.id}`).getByRole('button', { name: "S'entraîner en mode formation" }).click();
        await page.getByTestId('bandeau-formation').waitFor();
        await page.getByRole('button', { name: `Ajouter ${BUDGET.objetCentral}` }).click();
        await remplirFormulaire(page, POSTE_ESSAI);
        await page.getByTestId('bouton-enregistrer').click();
        await attendreMessage(page, 'Enregistrement créé avec succès.');
        await page.getByTestId('ligne-entete-module').getByText('1 élément', { exact: true }).waitFor();

        // Back to real data: neither the list nor the dashboard counter shows it.
        await page.getByTestId('bouton-quitter-formation').click();
        await page.getByTestId('etat-vide').waitFor();
        await allerA(page, 'accueil');
        assert.equal((await page.getByTestId(`compteur-${BUDGET.id}`).innerText()).trim(), '0');

        await allerA(page, 'formation');
        await page.getByTestId(`formation-${BUDGET.id}`).getByText("Fiches d'entraînement créées : 1", { exact: false }).waitFor();

        const [premier] = MODULES;
        assert.match(await evaluer(page, premier, 3), /^Note obtenue : 12\/20 \(3\/5\)/);
        await page.getByTestId(`formation-${premier.id}`).getByText('À reprendre').waitFor();
        for (const m of MODULES) {
          assert.match(await evaluer(page, m, 5), new RegExp(`^Évaluation réussie pour « ${m.nom} » : 20/20`));
        }
        await page.getByTestId('formation-progression').getByText('5 module(s) réussi(s) sur 5', { exact: false }).waitFor();
        assert.deepEqual(await violationsGraves(page), [], 'training screen');
        await capturer(page, 'formation-1200');

        await page.getByTestId('ouvrir-diplome').click();
        const fenetre = page.getByRole('dialog', { name: 'Titre officiel MIRELO' });
        await fenetre.getByRole('heading', { name: 'Diplôme officiel MIRELO', exact: true }).waitFor();
        await page.waitForFunction(() =>
          [...document.querySelectorAll('[data-testid="fenetre-titre"] img')].every((i) => i.complete && i.naturalWidth > 0),
        );
        assert.deepEqual(await violationsGraves(page), [], 'title window');
        await capturer(page, 'formation-diplome-1200');
        const reference = /Réf\. : (DIPL-PRJ-\d{4})/.exec(await fenetre.innerText())[1];
        const diplome = await telechargerTitre(page);
        assert.match(diplome.chemin, new RegExp(`Diplome-MIRELO-${reference}\\.pdf$`));
        for (const t of [apprenant, reference, 'DIPLÔME OFFICIEL MIRELO DE FIN DE FORMATION', 'Intégralité des 5 modules métier']) {
          assert.ok(diplome.texte.includes(t), `${t} in the diploma`);
        }
        await fenetre.getByRole('button', { name: 'Fermer' }).click();

        await page.getByTestId(`certificat-${premier.id}`).click();
        const certificat = await telechargerTitre(page);
        assert.match(certificat.chemin, /Certificat-MIRELO-CERT-PRJ-MODULE1-\d{4}\.pdf$/);
        for (const t of [apprenant, `${premier.nom} — Note 20/20`, /CERT-PRJ-MODULE1-\d{4}/.exec(certificat.chemin)[0]]) {
          assert.ok(certificat.texte.includes(t), `${t} in the certificate`);
        }
        assert.deepEqual(erreurs, [], 'page errors');
      }),
  ],
  ...[BUREAU, TELEPHONE].map((taille) => [
    `help, About and training screens at ${taille.largeur} px: mandatory fields, version, images, accessibility`,
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, taille);
        await allerA(page, 'aide');
        assert.deepEqual(await violationsGraves(page), [], 'help, getting started');
        for (const m of MODULES) {
          await page.getByTestId(`sujet-${m.id}`).click();
          const attendus = m.champs.filter((c) => c.obligatoire).map((c) => c.libelle);
          assert.equal(
            (await page.getByTestId('aide-champs-obligatoires').innerText()).trim(),
            `Renseignez les champs obligatoires : ${attendus.join(', ')}.`,
          );
        }
        assert.deepEqual(await violationsGraves(page), [], 'help, a module topic');
        await capturer(page, `aide-${taille.largeur}`);

        await allerA(page, 'apropos');
        assert.equal((await page.getByTestId('apropos-version').innerText()).trim(), 'Version publique 1.0.1');
        await page.waitForFunction(() => {
          const images = [...document.querySelectorAll('[data-testid="ecran-apropos"] img')];
          return images.length === 4 && images.every((i) => i.complete && i.naturalWidth > 0);
        });
        assert.deepEqual(await violationsGraves(page), [], 'About');
        await capturer(page, `apropos-${taille.largeur}`);

        await allerA(page, 'formation');
        await page.getByTestId('formation-module1').getByText('À commencer').waitFor();
        assert.deepEqual(await violationsGraves(page), [], 'training screen');
        if (taille === TELEPHONE) await capturer(page, `formation-${taille.largeur}`);
        assert.deepEqual(erreurs, [], 'page errors');
      }),
  ]),
];

await executerAvecHote(hote, essais);

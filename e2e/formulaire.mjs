// Browser tests of the module form and of keyboard focus: the date fields of the five
// new-record forms at 1200 × 800 and 1920 × 1080, the first field in error after a refused
// save (desktop and phone), an accessibility scan of the form in both themes, and the focus
// kept inside and given back by the deletion dialog, the quick-create dialog, the phone
// action sheet, the calendar popover and the lock screen.
// The built UI is served by the test host (build folder from MIRELO_BUILD) to Debian's
// Chromium, each test on a fresh profile. Run: node e2e/formulaire.mjs [part of a test name]
import assert from 'node:assert/strict';
import { demarrerHote, executerAvecHote } from './banc.mjs';
import {
  avecNavigateurFrais,
  capturer,
  chargerExemples,
  ouvrirTableauDeBord,
  violationsGraves,
  TAILLES_BUREAU,
} from './outils-coquille.mjs';
import { lignesTable, ouvrirModule } from './outils-modules.mjs';

const MODULES = ['module1', 'module2', 'module3', 'module4', 'module5'];
const TELEPHONE = { largeur: 390, hauteur: 844 };

const hote = await demarrerHote();

// A fresh browser on the dashboard at the given size; no page error allowed.
function avecTableauDeBord(taille, fn, { exemples = false } = {}) {
  return avecNavigateurFrais(async (contexte) => {
    const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, taille);
    if (exemples) await chargerExemples(page);
    await fn(page);
    assert.deepEqual(erreurs, [], 'page errors');
  });
}

// Opens a module through the side bar, or through the bottom bar on phones.
async function ouvrir(page, moduleId) {
  const barreLaterale = page.getByTestId('barre-laterale');
  if (await barreLaterale.isVisible()) return ouvrirModule(page, moduleId);
  await page.getByTestId('barre-inferieure').getByTestId(`nav-module-${moduleId}`).click();
  await page.getByTestId('ecran-module').waitFor();
}

async function nouveauFormulaire(page, moduleId) {
  await ouvrir(page, moduleId);
  await page.getByTestId(`ajouter-${moduleId}`).click();
  const formulaire = page.getByTestId('formulaire-module');
  await formulaire.waitFor();
  return formulaire;
}

/** What has the focus: its test id, else its id, else its text. */
const focalise = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el?.dataset.testid || el?.id || el?.textContent?.trim() || el?.tagName;
  });

/** Whether the focused control is on screen and not covered (by the header or the bottom bar). */
const focaliseVisible = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    const r = el.getBoundingClientRect();
    if (r.top < 0 || r.bottom > window.innerHeight || r.width === 0) return false;
    const dessus = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return dessus !== null && (dessus === el || el.contains(dessus));
  });

const essais = [
  [
    'date fields of the five new-record forms are wide enough, show today and carry the "?" marker',
    () =>
      avecTableauDeBord(TAILLES_BUREAU[0], async (page) => {
        const constats = [];
        for (const taille of TAILLES_BUREAU) {
          await page.setViewportSize({ width: taille.largeur, height: taille.hauteur });
          for (const moduleId of MODULES) {
            const formulaire = await nouveauFormulaire(page, moduleId);
            const dates = await formulaire.locator('input[data-date-fr]').evaluateAll((champs) => {
              const j = new Date();
              const deux = (n) => String(n).padStart(2, '0');
              const aujourdhui = `${deux(j.getDate())}/${deux(j.getMonth() + 1)}/${j.getFullYear()}`;
              return champs.map((champ) => {
                const bloc = champ.closest('.mirelo-date-fr');
                return {
                  id: champ.id,
                  largeur: Math.round(champ.getBoundingClientRect().width),
                  aujourdhui: champ.value === aujourdhui,
                  marque: bloc?.querySelector('.mirelo-formulaire-libelle .mirelo-formulaire-marque-aide')?.textContent,
                };
              });
            });
            assert.ok(dates.length > 0, `${moduleId} has date fields`);
            for (const d of dates) {
              const ou = `${moduleId} ${d.id} at ${taille.largeur}`;
              if (d.largeur < 90) constats.push(`${ou}: ${d.largeur} px wide`);
              if (!d.aujourdhui) constats.push(`${ou}: not today's date`);
              if (d.marque !== '?') constats.push(`${ou}: no "?" marker`);
            }
            if (moduleId === 'module1') await capturer(page, `formulaire-module1-${taille.largeur}`);
            await formulaire.getByTestId('bouton-annuler-formulaire').click();
            await formulaire.waitFor({ state: 'detached' });
          }
        }
        assert.deepEqual(constats, []);
      }),
  ],
  [
    'a refused save focuses the first field in error, in view, on desktop and phone',
    async () => {
      for (const taille of [...TAILLES_BUREAU, TELEPHONE]) {
        await avecTableauDeBord(taille, async (page) => {
          const formulaire = await nouveauFormulaire(page, 'module3');
          // Module 3: number and date are filled in; the project code is the first required field left empty.
          await formulaire.getByTestId('champ-designation').fill('Ciment 50 kg');
          await formulaire.getByTestId('bouton-enregistrer').scrollIntoViewIfNeeded();
          await formulaire.getByTestId('bouton-enregistrer').click();
          await formulaire.getByTestId('erreur-code_projet').waitFor();
          await page.waitForFunction(() => document.activeElement?.dataset.testid === 'champ-code_projet');
          assert.ok(await focaliseVisible(page), `the field in error is in view at ${taille.largeur} px`);
        });
      }
    },
  ],
  [
    'accessibility: the form with its errors and an open calendar, at both widths and in both themes',
    () =>
      avecTableauDeBord(TAILLES_BUREAU[0], async (page) => {
        const constats = [];
        for (const [taille, theme] of [
          [TAILLES_BUREAU[0], 'clair'],
          [TAILLES_BUREAU[1], 'sombre'],
        ]) {
          await page.setViewportSize({ width: taille.largeur, height: taille.hauteur });
          if (theme === 'sombre') await page.getByRole('button', { name: 'Changer de thème' }).click();
          const formulaire = await nouveauFormulaire(page, 'module1');
          await formulaire.getByTestId('champ-date_debut').fill('31022026');
          await formulaire.getByTestId('bouton-enregistrer').click();
          await formulaire.getByTestId('erreur-nom_complet').waitFor();
          const ou = `${taille.largeur}, ${theme}`;
          constats.push(...(await violationsGraves(page)).map((v) => `form ${ou}: ${v}`));
          await formulaire.getByTestId('calendrier-date_echeance').click();
          await page.getByRole('dialog', { name: /^Calendrier / }).waitFor();
          constats.push(...(await violationsGraves(page)).map((v) => `calendar ${ou}: ${v}`));
          await capturer(page, `formulaire-calendrier-${theme}-${taille.largeur}`);
          await page.keyboard.press('Escape');
          await formulaire.getByTestId('bouton-annuler-formulaire').click();
          await page.getByTestId('modal-protection-saisie').getByTestId('bouton-abandonner').click();
          await formulaire.waitFor({ state: 'detached' });
        }
        assert.deepEqual(constats, []);
      }),
  ],
  [
    'on a phone the calendar of a date field in the right half stays on screen',
    () =>
      avecTableauDeBord(TELEPHONE, async (page) => {
        const formulaire = await nouveauFormulaire(page, 'module2');
        await formulaire.getByTestId('calendrier-date_echeance').click();
        const boite = await page.getByRole('dialog', { name: /^Calendrier / }).boundingBox();
        assert.ok(boite.x >= 0 && boite.x + boite.width <= TELEPHONE.largeur, `popover at ${JSON.stringify(boite)}`);
      }),
  ],
  [
    'the calendar icon stands out from its button in the dark theme',
    () =>
      avecTableauDeBord(TAILLES_BUREAU[0], async (page) => {
        await page.getByRole('button', { name: 'Changer de thème' }).click();
        const formulaire = await nouveauFormulaire(page, 'module3');
        const contraste = await formulaire.getByTestId('calendrier-date_depense').evaluate((bouton) => {
          const rgb = (texte) => texte.match(/[\d.]+/g).slice(0, 3).map(Number);
          const luminance = ([r, g, b]) => {
            const canal = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
            return 0.2126 * canal(r) + 0.7152 * canal(g) + 0.0722 * canal(b);
          };
          const icone = bouton.querySelector('.mirelo-icone');
          const [a, b] = [getComputedStyle(icone).backgroundColor, getComputedStyle(bouton).backgroundColor]
            .map(rgb)
            .map(luminance)
            .sort((x, y) => y - x);
          return (a + 0.05) / (b + 0.05);
        });
        assert.ok(contraste >= 3, `icon contrast ${contraste.toFixed(2)}`);
      }),
  ],
  [
    'deletion and quick-create dialogs keep Tab inside, close on Escape and give the focus back',
    () =>
      avecTableauDeBord(
        TAILLES_BUREAU[0],
        async (page) => {
          await ouvrir(page, 'module3');
          await lignesTable(page).first().locator('input[type="checkbox"]').check();
          const supprimer = page.getByTestId('bouton-supprimer-selection');
          await supprimer.click();
          const suppression = page.getByRole('dialog', { name: 'Confirmer la suppression' });
          await suppression.waitFor();
          assert.equal(await focalise(page), 'Annuler', 'the harmless answer has the focus');
          await page.keyboard.press('Tab');
          assert.equal(await focalise(page), 'confirmer-suppression');
          await page.keyboard.press('Tab');
          assert.equal(await focalise(page), 'Annuler', 'Tab from the last control goes to the first');
          await page.keyboard.press('Shift+Tab');
          assert.equal(await focalise(page), 'confirmer-suppression', 'Shift+Tab from the first goes to the last');
          await page.keyboard.press('Escape');
          await suppression.waitFor({ state: 'detached' });
          assert.equal(await focalise(page), 'bouton-supprimer-selection');
          await lignesTable(page).first().waitFor();

          const formulaire = await nouveauFormulaire(page, 'module2');
          const plus = formulaire.getByTestId('bouton-creation-rapide-code_projet');
          await plus.click();
          const creation = page.getByRole('dialog', { name: 'Création rapide : Projet personnel' });
          await creation.waitFor();
          assert.equal(await focalise(page), 'qa-code_projet', 'the first field has the focus');
          await creation.getByTestId('bouton-creer-selectionner').focus();
          await page.keyboard.press('Tab');
          assert.equal(await focalise(page), 'Fermer', 'Tab from the last control goes to the first');
          // A click on the backdrop does not take the focus out of the dialog.
          await page.mouse.click(5, 400);
          assert.ok(await creation.evaluate((d) => d.contains(document.activeElement)), 'focus stays inside');
          await page.keyboard.press('Escape');
          await creation.waitFor({ state: 'detached' });
          assert.equal(await focalise(page), 'bouton-creation-rapide-code_projet');

          // The calendar popover hands the focus back to its field.
          await formulaire.getByTestId('calendrier-date_debut').click();
          await page.getByRole('combobox', { name: 'Mois' }).focus();
          await page.keyboard.press('Escape');
          await page.getByRole('dialog', { name: /^Calendrier / }).waitFor({ state: 'detached' });
          assert.equal(await focalise(page), 'champ-date_debut');
        },
        { exemples: true },
      ),
  ],
  [
    'the phone action sheet keeps the focus and gives it back, also through the deletion dialog it opens',
    () =>
      avecTableauDeBord(
        TELEPHONE,
        async (page) => {
          await ouvrir(page, 'module3');
          const ligne = lignesTable(page).first();
          const points = ligne.getByRole('button', { name: /^Actions pour / });
          const testIdPoints = await points.getAttribute('data-testid');
          await points.click();
          const feuille = page.getByTestId('feuille-actions');
          await feuille.waitFor();
          assert.equal(await focalise(page), 'Ouvrir la fiche détaillée');
          await feuille.getByRole('button', { name: 'Supprimer', exact: true }).focus();
          await page.keyboard.press('Tab');
          assert.equal(await focalise(page), 'Retour', 'Tab from the last entry goes to the first control');
          await page.keyboard.press('Escape');
          await feuille.waitFor({ state: 'detached' });
          assert.equal(await focalise(page), testIdPoints);

          await points.click();
          await feuille.getByRole('button', { name: 'Supprimer', exact: true }).click();
          const suppression = page.getByRole('dialog', { name: 'Confirmer la suppression' });
          await suppression.waitFor();
          await page.keyboard.press('Escape');
          await suppression.waitFor({ state: 'detached' });
          assert.equal(await focalise(page), testIdPoints);
        },
        { exemples: true },
      ),
  ],
  [
    'the lock screen puts the focus in the PIN field',
    () =>
      avecTableauDeBord(TAILLES_BUREAU[0], async (page) => {
        await page.getByTestId('bouton-verrouiller').click();
        await page.getByTestId('ecran-verrouillage').waitFor();
        await page.waitForFunction(() => document.activeElement?.id === 'verrou-pin');
      }),
  ],
];

await executerAvecHote(hote, essais);

// Browser tests of the screens at every width: 1200 × 800 (the window), 1920 × 1080, 800 × 533
// (the window at 150 % zoom, in CSS pixels) and a 390 × 844 phone. On the first set-up, the five
// module lists (with the examples), their edit forms and the journal: no label, heading or value
// cut by its box, no date, amount or code broken over two lines, the page never wider than the
// screen, every row's actions reachable, and no serious or critical accessibility finding. Then
// the keyboard: Enter through the set-up's two steps, computed fields skipped by Tab, the
// calendar's month steps and whole month names.
// The built UI is served by the test host (build folder from MIRELO_BUILD) to Debian's Chromium,
// each test on a fresh profile. Run: node e2e/largeurs.mjs [part of a test name]
import assert from 'node:assert/strict';
import { demarrerHote, executerAvecHote } from './banc.mjs';
import {
  atteindreTableauDeBord,
  avecNavigateurFrais,
  boutonCreerCompte,
  capturer,
  champ,
  chargerExemples,
  ouvrirApplication,
  ouvrirTableauDeBord,
  PROPRIETAIRE,
  titreTableauDeBord,
  violationsGraves,
} from './outils-coquille.mjs';
import { lignesTable } from './outils-modules.mjs';

const TAILLES = [
  { nom: '1200', largeur: 1200, hauteur: 800 },
  { nom: '1920', largeur: 1920, hauteur: 1080 },
  { nom: 'zoom150', largeur: 800, hauteur: 533 },
  { nom: 'telephone', largeur: 390, hauteur: 844 },
];
const MODULES = ['module1', 'module2', 'module3', 'module4', 'module5'];

const hote = await demarrerHote();

/**
 * What is cut or broken inside `racine` (a CSS selector), as readable lines. Cut: a label or heading
 * wider than its box, an input whose date, amount or code does not show whole, or any text running
 * out of its table cell or card.
 * Broken: a date, an amount, a code or a badge laid out on more than one line. Also: a page
 * wider than the screen.
 */
function defautsDeMiseEnPage(page, racine) {
  return page.evaluate((selecteur) => {
    const defauts = [];
    const zone = document.querySelector(selecteur);
    if (!zone) return [`${selecteur} absent`];
    const nom = (e) => e.dataset?.testid || e.id || e.textContent.trim().slice(0, 40);
    if (document.documentElement.scrollWidth > window.innerWidth + 1) {
      defauts.push(`page ${document.documentElement.scrollWidth} px wide in a ${window.innerWidth} px window`);
    }
    const coupe = (e) => e.scrollWidth > e.clientWidth + 1;
    for (const e of zone.querySelectorAll('label, h1, h2, .mirelo-tri')) {
      if (e.offsetParent !== null && coupe(e)) defauts.push(`cut: ${e.tagName.toLowerCase()} "${nom(e)}"`);
    }
    const ESPACE = '[\\s\\u00a0\\u202f]';
    const entiers = [
      new RegExp(`^-?\\d{1,3}(${ESPACE}\\d{3})*(${ESPACE}[A-Z]{3,4})?$`), // amount, with its currency in lists
      /^\d{2}\/\d{2}\/\d{4}$/, // date
      /^[A-Z]{2,}-[\w-]+$/, // code or reference
      /^EX(EMPLE)?$/, // example badge
      /^\[[A-Z]-[A-Z]\]$/, // sort order
      /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}(:\d{2})?$/, // timestamp
    ];
    // Free text may scroll inside its input; a date, an amount or a code must show whole.
    for (const e of zone.querySelectorAll('input')) {
      if (entiers.some((r) => r.test(e.value)) && e.offsetParent !== null && coupe(e)) {
        defauts.push(`cut: input ${nom(e)} "${e.value}"`);
      }
    }
    const marche = document.createTreeWalker(zone, NodeFilter.SHOW_TEXT);
    const intervalle = document.createRange();
    for (let n = marche.nextNode(); n; n = marche.nextNode()) {
      const texte = n.data.trim();
      if (texte === '' || n.parentElement.offsetParent === null || n.parentElement.closest('.mirelo-invisible')) continue;
      intervalle.selectNodeContents(n);
      if (entiers.some((r) => r.test(texte))) {
        const boites = [...intervalle.getClientRects()].filter((r) => r.width > 0);
        const lignes = new Set(boites.map((r) => Math.round(r.top)));
        if (lignes.size > 1) defauts.push(`broken over ${lignes.size} lines: "${texte}"`);
      }
      // Any text of a cell or a card stays within it.
      const boite = n.parentElement.closest('td, th, li');
      if (boite) {
        const c = boite.getBoundingClientRect();
        const r = intervalle.getBoundingClientRect();
        if (r.right > c.right + 1 || r.left < c.left - 1) defauts.push(`out of its box: "${texte}"`);
      }
    }
    return defauts;
  }, racine);
}

/**
 * Row actions that cannot be reached: outside the window, or under something else, once their
 * row is scrolled into view (a table scrolled to its start, as it opens).
 */
function actionsHorsDePortee(page) {
  return page.evaluate(async () => {
    const manquantes = [];
    const boutons = [...document.querySelectorAll('[data-testid="table-module"] tbody tr')]
      .slice(0, 4)
      .flatMap((tr) => [...tr.querySelectorAll('[data-action], [data-testid^="bouton-actions-"]')]);
    if (boutons.length === 0) return ['no row actions'];
    for (const b of boutons) {
      b.scrollIntoView({ block: 'center', inline: 'nearest' });
      b.closest('.mirelo-table-defilante').scrollLeft = 0;
      await new Promise(requestAnimationFrame);
      const r = b.getBoundingClientRect();
      const dessus = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (r.left < 0 || r.right > window.innerWidth || !(dessus === b || b.contains(dessus))) {
        manquantes.push(`${b.dataset.testid}: ${Math.round(r.left)}–${Math.round(r.right)} of ${window.innerWidth}`);
      }
    }
    window.scrollTo(0, 0);
    return manquantes;
  });
}

async function allerA(page, testId) {
  const laterale = page.getByTestId('barre-laterale');
  if (await laterale.isVisible()) return laterale.getByTestId(testId).click();
  const barre = page.getByTestId('barre-inferieure');
  if ((await barre.getByTestId(testId).count()) > 0) return barre.getByTestId(testId).click();
  await barre.getByTestId('bouton-plus').click();
  await page.getByTestId('menu-plus').getByTestId(testId).click();
}

/** The edit form of the first listed record, through "Modifier" or, on the phone, the row's "⋮". */
async function modifierPremiere(page) {
  const ligne = lignesTable(page).first();
  const modifier = ligne.locator('[data-action="modifier"]');
  if ((await modifier.count()) > 0) await modifier.click();
  else {
    await ligne.locator('[data-testid^="bouton-actions-"]').click();
    await page.getByTestId('feuille-actions').getByRole('button', { name: "Modifier l'enregistrement" }).click();
  }
  await page.getByTestId('formulaire-module').waitFor();
}

const essais = [
  ...TAILLES.flatMap((taille) => [
    [
      `at ${taille.largeur} × ${taille.hauteur}: the set-up card is centred and the edit forms hold their texts whole`,
      () =>
        avecNavigateurFrais(async (contexte) => {
          const constats = [];
          const noter = (ecran, lignes) => constats.push(...lignes.map((l) => `${ecran}: ${l}`));
          const { page, erreurs } = await ouvrirApplication(contexte, hote.url, taille);
          await boutonCreerCompte(page).waitFor();
          const carte = await page.getByTestId('ecran-assistant').boundingBox();
          const ecart = Math.abs(carte.x + carte.width / 2 - taille.largeur / 2);
          if (ecart > 24) constats.push(`set-up card ${Math.round(ecart)} px off the centre`);
          noter('set-up', await defautsDeMiseEnPage(page, 'main'));
          noter('set-up', await violationsGraves(page));
          await capturer(page, `largeurs-assistant-${taille.nom}`);
          await atteindreTableauDeBord(page);
          await chargerExemples(page);
          for (const moduleId of MODULES) {
            await allerA(page, `nav-module-${moduleId}`);
            await lignesTable(page).first().waitFor();
            await modifierPremiere(page);
            noter(`${moduleId} form`, await defautsDeMiseEnPage(page, 'main'));
            noter(`${moduleId} form`, await violationsGraves(page));
            await capturer(page, `largeurs-formulaire-${moduleId}-${taille.nom}`);
            await page.getByTestId('bouton-annuler-formulaire').click();
            await page.getByTestId('formulaire-module').waitFor({ state: 'detached' });
          }
          assert.deepEqual(constats, []);
          assert.deepEqual(erreurs, [], 'page errors');
        }),
    ],
    [
      `at ${taille.largeur} × ${taille.hauteur}: lists and journal hold their texts whole, row actions in reach`,
      () =>
        avecNavigateurFrais(async (contexte) => {
          const constats = [];
          const noter = (ecran, lignes) => constats.push(...lignes.map((l) => `${ecran}: ${l}`));
          const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, taille);
          await chargerExemples(page);
          for (const moduleId of MODULES) {
            await allerA(page, `nav-module-${moduleId}`);
            await lignesTable(page).first().waitFor();
            noter(`${moduleId} list`, await defautsDeMiseEnPage(page, 'main'));
            noter(`${moduleId} list`, await actionsHorsDePortee(page));
            noter(`${moduleId} list`, await violationsGraves(page));
            if (taille.largeur >= 1920) {
              const table = await page.getByTestId('table-module').boundingBox();
              if (table.width < 1400) constats.push(`${moduleId} list: table ${Math.round(table.width)} px wide`);
            }
            await capturer(page, `largeurs-liste-${moduleId}-${taille.nom}`);
          }
          await allerA(page, 'nav-journal');
          await page.getByTestId('table-journal').locator('tbody tr').first().waitFor();
          noter('journal', await defautsDeMiseEnPage(page, 'main'));
          noter('journal', await violationsGraves(page));
          // Every column of the journal is in the page or in its table's own sideways scroll.
          const colonnes = await page.getByTestId('table-journal').evaluate((table) => {
            const boite = table.closest('.mirelo-table-defilante').getBoundingClientRect();
            return [...table.querySelectorAll('th')].filter((th) => {
              const r = th.getBoundingClientRect();
              return r.width < 20 || boite.right > window.innerWidth + 1;
            }).length;
          });
          if (colonnes > 0) constats.push(`journal: ${colonnes} column(s) out of reach`);
          await capturer(page, `largeurs-journal-${taille.nom}`);
          assert.deepEqual(constats, []);
          assert.deepEqual(erreurs, [], 'page errors');
        }),
    ],
  ]),
  [
    'keyboard: Enter goes through both set-up steps to the dashboard, never back to step 1',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page } = await ouvrirApplication(contexte, hote.url, TAILLES[0]);
        await champ(page, 'Identifiant du Propriétaire').fill(PROPRIETAIRE.identifiant);
        await champ(page, 'Code PIN personnel').fill(PROPRIETAIRE.pin);
        await champ(page, 'Confirmer le code PIN').fill(PROPRIETAIRE.pin);
        await page.getByRole('button', { name: 'Configurer ma structure' }).focus();
        await page.keyboard.press('Enter');
        await page.getByText('Étape 2 / 2').waitFor();
        // The focus is in step 2's first field: what is typed lands there, Enter creates the account.
        await page.keyboard.type(PROPRIETAIRE.nomOrganisme);
        assert.equal(await champ(page, 'Nom de votre structure').inputValue(), PROPRIETAIRE.nomOrganisme);
        await page.keyboard.press('Enter');
        await titreTableauDeBord(page).waitFor({ timeout: 15_000 });
      }),
  ],
  [
    'keyboard: Tab skips the computed amounts; the calendar steps months and shows their whole names',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page } = await ouvrirTableauDeBord(contexte, hote.url, TAILLES[3]);
        await allerA(page, 'nav-module-module3');
        await page.getByTestId('ajouter-module3').click();
        const formulaire = page.getByTestId('formulaire-module');
        await formulaire.getByTestId('champ-prix_unitaire').fill('65000');
        await page.keyboard.press('Tab');
        const focalise = await page.evaluate(() => document.activeElement?.dataset.testid);
        assert.equal(focalise, 'champ-montant_verse', 'Tab from the unit price');

        await formulaire.getByTestId('calendrier-date_depense').click();
        const calendrier = page.getByRole('dialog', { name: /^Calendrier / });
        const mois = calendrier.getByRole('combobox', { name: 'Mois' });
        await mois.selectOption('11');
        await calendrier.getByRole('button', { name: 'Mois suivant' }).click();
        assert.equal(await mois.inputValue(), '0');
        await calendrier.getByRole('button', { name: 'Mois précédent' }).click();
        assert.equal(await mois.inputValue(), '11');
        // The list is wide enough for its longest name, drawn in its own font, plus its arrow.
        const place = await mois.evaluate((liste) => {
          const style = getComputedStyle(liste);
          const contexte2d = document.createElement('canvas').getContext('2d');
          contexte2d.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
          const texte = Math.max(...[...liste.options].map((o) => contexte2d.measureText(o.text).width));
          const interieur = liste.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
          return { texte: Math.ceil(texte), interieur: Math.floor(interieur) };
        });
        assert.ok(place.interieur >= place.texte + 16, `month list ${JSON.stringify(place)}`);
        await capturer(page, 'largeurs-calendrier-telephone');
      }),
  ],
];

await executerAvecHote(hote, essais);

// Browser tests of the application shell: boot, dashboard and examples, layouts by window
// width, navigation and back, theme, audit journal screen, date field, accessibility. Each
// test reaches the dashboard through the owner's first set-up (e2e/comptes.mjs tests it).
// The built UI is served by the test host (build folder from MIRELO_BUILD) to Debian's
// Chromium, each test on a fresh profile. Run: node e2e/coquille.mjs [part of a test name]
import assert from 'node:assert/strict';
import { demarrerHote, executerAvecHote, servirDossier } from './banc.mjs';
import {
  atteindreTableauDeBord,
  attendreTableauDeBord,
  avecNavigateurFrais,
  capturer,
  chargerExemples,
  construirePageDates,
  ouvrirApplication,
  ouvrirTableauDeBord,
  titreTableauDeBord,
  violationsGraves,
} from './outils-coquille.mjs';

const MODULES = [
  { id: 'module1', nom: 'Projets de vie et objectifs', nomCourt: 'Projets' },
  { id: 'module2', nom: 'Étapes, jalons et tâches', nomCourt: 'Étapes' },
  { id: 'module3', nom: 'Budget, devis et dépenses', nomCourt: 'Budget' },
  { id: 'module4', nom: 'Prestataires, contacts et contrats', nomCourt: 'Contacts' },
  { id: 'module5', nom: 'Démarches, pièces et épargne', nomCourt: 'Épargne' },
];

const hote = await demarrerHote();

const texte = async (locator) => (await locator.innerText()).trim();
const largeurDe = async (locator) => (await locator.boundingBox())?.width ?? 0;
const themeDe = (page) => page.evaluate(() => document.documentElement.dataset.theme);
const fondDe = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
// Menus may show a module by its full or its short name.
const nomModule = ({ nom, nomCourt }) => new RegExp(`^(${nom}|${nomCourt})$`);

// Opens the dashboard in a fresh browser at the given size, checks that no page error
// happened, and hands the page to fn.
function surTableauDeBord(taille, fn) {
  return avecNavigateurFrais(async (contexte) => {
    const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, taille);
    await fn(page);
    assert.deepEqual(erreurs, [], 'page errors');
  });
}

const essais = [
  [
    'boot: the loading line gives way to the dashboard without page errors',
    () =>
      avecNavigateurFrais(async (contexte) => {
        // Notes whether the loading line was ever in the page, before the page's own scripts run.
        await contexte.addInitScript(() => {
          new MutationObserver((changements) => {
            for (const { addedNodes } of changements) {
              for (const noeud of addedNodes) {
                if (noeud.textContent?.includes('Chargement de MIRELO Cap Solveo...')) window.__chargementVu = true;
              }
            }
          }).observe(document, { childList: true, subtree: true });
        });
        const { page, erreurs } = await ouvrirApplication(contexte, hote.url);
        await atteindreTableauDeBord(page);
        assert.equal(await page.evaluate(() => window.__chargementVu), true, 'loading line never shown');
        assert.equal(await page.getByText('Chargement de MIRELO Cap Solveo...').count(), 0);
        assert.match(await texte(titreTableauDeBord(page)), /^Tableau de bord — \S/);
        assert.equal(await page.evaluate(() => document.documentElement.lang), 'fr');
        assert.equal(await themeDe(page), 'clair');
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    'examples: an empty database offers them; loading gives 17 records, badges 4 4 3 3 3, and the offer goes',
    () =>
      surTableauDeBord({}, async (page) => {
        const total = page.getByTestId('carte-total-enregistrements');
        assert.match(await texte(total), /Total enregistrements\s+0$/);
        await chargerExemples(page);
        const badges = [];
        for (const { id } of MODULES) badges.push(await texte(page.getByTestId(`compteur-${id}`)));
        assert.deepEqual(badges, ['4', '4', '3', '3', '3']);
        assert.equal(await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).count(), 0);
        // The counters come from the database, not from memory: a reload shows the same.
        await page.reload();
        await attendreTableauDeBord(page);
        assert.match(await texte(total), /17$/);
        assert.equal(await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).count(), 0);
      }),
  ],
  [
    'dashboard "À faire" with the examples at 1200 × 800 and 390 × 844: welcome first, then due lines that open their record',
    async () => {
      for (const taille of [
        { largeur: 1200, hauteur: 800 },
        { largeur: 390, hauteur: 844 },
      ]) {
        await avecNavigateurFrais(async (contexte) => {
          // The examples' dates are fixed: so is today.
          await contexte.clock.setFixedTime(new Date(2026, 11, 15, 10));
          const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, taille);
          const nom = `${taille.largeur} px`;
          const bienvenue = page.getByTestId('bienvenue');
          await bienvenue.getByRole('button', { name: 'Créer mon premier projet' }).waitFor();
          assert.equal(await bienvenue.getByTestId('usages-modules').getByRole('listitem').count(), 5, nom);
          assert.deepEqual(await violationsGraves(page), [], `${nom}, welcome`);
          await capturer(page, `accueil-bienvenue-${taille.largeur}`);
          await chargerExemples(page);
          const bloc = page.getByTestId('a-faire');
          await bloc.getByTestId('echeance-module2-ex-module2-1').waitFor();
          assert.equal(await texte(bloc.getByTestId('a-faire-comptes')), '1 sous 7 jours · 1 sous 30 jours', nom);
          assert.equal(await bienvenue.count(), 0, nom);
          const depasse = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
          assert.ok(depasse <= 0, `${nom}: the page is ${depasse} px wider than the window`);
          assert.deepEqual(await violationsGraves(page), [], `${nom}, "À faire"`);
          await capturer(page, `accueil-a-faire-${taille.largeur}`);
          await bloc.getByTestId('echeance-module2-ex-module2-1').click();
          assert.equal(
            await texte(page.getByTestId('fiche-designation')),
            'Coulage chaînage haut et pose charpente',
            nom,
          );
          assert.deepEqual(erreurs, [], nom);
        });
      }
    },
  ],
  [
    'search across modules and shortcuts with the examples at 1200 × 800 and 390 × 844: a record found and opened, the form driven by keys',
    async () => {
      for (const taille of [
        { largeur: 1200, hauteur: 800 },
        { largeur: 390, hauteur: 844 },
      ]) {
        await avecNavigateurFrais(async (contexte) => {
          const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, taille);
          const nom = `${taille.largeur} px`;
          await chargerExemples(page);
          const dialogue = page.getByRole('dialog', { name: 'Rechercher partout' });
          if (taille.largeur >= 1024) {
            // Typed in the header's field, carried on in the dialog; accents and case ignored.
            await page.getByTestId('entete-recherche').pressSequentially('MAITRE ng');
          } else {
            assert.equal(await page.getByTestId('entete-recherche').count(), 0, `${nom}: header field`);
            await page.keyboard.press('Control+k');
            await dialogue.getByRole('combobox').pressSequentially('MAITRE ng');
          }
          await dialogue.waitFor();
          const champ = dialogue.getByRole('combobox', { name: 'Rechercher dans tous les modules' });
          assert.equal(await champ.inputValue(), 'MAITRE ng', nom);
          const option = dialogue.getByRole('option', { name: /Cabinet Maître Ngoma/ });
          await option.waitFor();
          assert.equal(await option.getAttribute('aria-selected'), 'true', nom);
          assert.match(await texte(dialogue.getByRole('group').first()), /^Prestataires, contacts et contrats/, nom);
          const depasse = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
          assert.ok(depasse <= 0, `${nom}: the page is ${depasse} px wider than the window`);
          assert.deepEqual(await violationsGraves(page), [], `${nom}, search dialog`);
          await capturer(page, `recherche-globale-${taille.largeur}`);
          await champ.press('Enter');
          await dialogue.waitFor({ state: 'detached' });
          assert.equal(await texte(page.getByTestId('fiche-nom_complet')), 'Cabinet Maître Ngoma', nom);
          // Ctrl+N from the sheet opens a new record's form; Escape leaves it, through the
          // unsaved-changes dialog once something was typed.
          await page.keyboard.press('Control+n');
          const titre = page.getByTestId('titre-formulaire');
          await titre.waitFor();
          await page.locator('#f-nom_complet').fill('Nouveau contact');
          await page.locator('#f-nom_complet').press('Escape');
          const garde = page.getByTestId('modal-protection-saisie');
          await garde.waitFor();
          await garde.press('Escape');
          await garde.waitFor({ state: 'detached' });
          // Ctrl+S from a field saves: here refused, the mandatory fields left empty are marked.
          await page.locator('#f-nom_complet').press('Control+s');
          await page.locator('[aria-invalid="true"]').first().waitFor();
          await page.keyboard.press('Escape');
          await garde.getByTestId('bouton-abandonner').click();
          await titre.waitFor({ state: 'detached' });
          // "/" goes to the list's search; typed there, it is only text.
          await page.locator('body').press('/');
          const recherche = page.getByRole('searchbox', { name: /^Rechercher dans / });
          assert.ok(await recherche.evaluate((el) => el === document.activeElement), `${nom}: "/" to the search`);
          await recherche.press('/');
          assert.equal(await recherche.inputValue(), '/', nom);
          assert.deepEqual(erreurs, [], nom);
        });
      }
    },
  ],
  [
    'layout at 600 px: bottom bar with three modules and "Plus", which opens modules 4 and 5',
    () =>
      surTableauDeBord({ largeur: 600 }, async (page) => {
        const barre = page.getByTestId('barre-inferieure');
        await barre.waitFor();
        for (const { nomCourt } of MODULES.slice(0, 3)) await barre.getByText(nomCourt, { exact: true }).waitFor();
        for (const { nomCourt } of MODULES.slice(3)) assert.equal(await barre.getByText(nomCourt).count(), 0);
        assert.equal(await page.getByTestId('barre-laterale').isVisible(), false, 'side bar on a phone');
        const boutonTheme = page.getByRole('button', { name: 'Changer de thème' });
        assert.equal(await boutonTheme.count(), 0, 'theme button on a phone');
        assert.match(await texte(page.getByTestId('acces-module-module4')), /^Contacts\s+0$/, 'short name on a phone');
        await capturer(page, 'coquille-600');

        await barre.getByRole('button', { name: 'Plus' }).click();
        const menu = page.getByTestId('menu-plus');
        await menu.waitFor();
        assert.equal(await menu.getAttribute('aria-label'), 'Menu Plus');
        for (const module of MODULES.slice(3)) await menu.getByRole('button', { name: nomModule(module) }).waitFor();
        for (const { nom } of MODULES.slice(0, 3)) assert.equal(await menu.getByText(nom).count(), 0);
        // Module 4 from the menu: the menu closes on the module screen.
        await menu.getByRole('button', { name: nomModule(MODULES[3]) }).click();
        await menu.waitFor({ state: 'detached' });
        await page.getByRole('heading', { name: MODULES[3].nom }).waitFor();
      }),
  ],
  [
    'layout at 800 px: narrow side bar with short labels, "Menu principal", no bottom bar',
    () =>
      surTableauDeBord({ largeur: 800 }, async (page) => {
        const laterale = page.getByTestId('barre-laterale');
        await laterale.waitFor();
        const largeur = await largeurDe(laterale);
        assert.ok(largeur >= 60 && largeur <= 100, `side bar ${largeur} px wide`);
        for (const { nomCourt } of MODULES) await laterale.getByText(nomCourt, { exact: true }).waitFor();
        assert.equal(await laterale.getByText(MODULES[0].nom).count(), 0, 'full names on a narrow bar');
        assert.equal(await page.getByTestId('barre-inferieure').isVisible(), false);
        await capturer(page, 'coquille-800');
        await page.getByRole('button', { name: 'Menu principal' }).click();
        await page.getByTestId('menu-modules').waitFor();
      }),
  ],
  [
    'layout at 1280 px: full side bar, "Masquer menu" hides it and becomes "Afficher menu"',
    () =>
      surTableauDeBord({ largeur: 1280 }, async (page) => {
        const laterale = page.getByTestId('barre-laterale');
        await laterale.waitFor();
        const largeur = await largeurDe(laterale);
        assert.ok(largeur >= 220 && largeur <= 280, `side bar ${largeur} px wide`);
        for (const { nom } of MODULES) await laterale.getByText(nom, { exact: true }).waitFor();
        assert.equal(await page.getByTestId('barre-inferieure').isVisible(), false);
        assert.equal(await page.getByRole('button', { name: 'Menu principal' }).count(), 0);
        await capturer(page, 'coquille-1280');

        await page.getByRole('button', { name: 'Masquer menu' }).click();
        await laterale.waitFor({ state: 'hidden' });
        await page.getByRole('button', { name: 'Afficher menu' }).click();
        await laterale.waitFor();
        await page.getByRole('button', { name: 'Masquer menu' }).waitFor();
      }),
  ],
  [
    'navigation: module 2, "Aide", back twice gives the module-2 list then the dashboard',
    () =>
      surTableauDeBord({ largeur: 800 }, async (page) => {
        const laterale = page.getByTestId('barre-laterale');
        const retour = page.getByRole('button', { name: 'Retour', exact: true });
        const listeModule2 = page.getByRole('heading', { name: MODULES[1].nom });
        const aide = page.getByRole('heading', { name: 'Aide interactive' });
        assert.equal(await retour.count(), 0, 'no back button on the dashboard');

        // The same module twice adds one history entry only.
        await laterale.getByTestId('nav-module-module2').click();
        await listeModule2.waitFor();
        await laterale.getByTestId('nav-module-module2').click();
        await laterale.getByTestId('nav-aide').click();
        await aide.waitFor();
        await retour.click();
        await listeModule2.waitFor();
        assert.equal(await laterale.getByTestId('nav-module-module2').getAttribute('aria-current'), 'page');
        assert.equal(await laterale.getByTestId('nav-aide').getAttribute('aria-current'), null);
        await retour.click();
        await attendreTableauDeBord(page);
      }),
  ],
  [
    'navigation at 600 px: the context bar of a secondary screen goes back, or home',
    () =>
      surTableauDeBord({ largeur: 600 }, async (page) => {
        const barre = page.getByTestId('barre-inferieure');
        const contexte = page.getByTestId('barre-contextuelle');
        const ouvrirAide = async () => {
          await barre.getByRole('button', { name: 'Plus' }).click();
          await page.getByTestId('menu-plus').getByRole('button', { name: 'Aide', exact: true }).click();
          await contexte.getByText('Aide interactive', { exact: true }).waitFor();
        };
        assert.equal(await contexte.count(), 0, 'context bar on the dashboard');
        await barre.getByRole('button', { name: MODULES[0].nomCourt }).click();
        await page.getByRole('heading', { name: MODULES[0].nom }).waitFor();
        await ouvrirAide();
        assert.equal(await barre.count(), 0, 'bottom bar on a secondary screen');
        await contexte.getByRole('button', { name: 'Retour' }).click();
        await page.getByRole('heading', { name: MODULES[0].nom }).waitFor();
        await barre.waitFor();
        await ouvrirAide();
        await contexte.getByRole('button', { name: 'Accueil' }).click();
        await attendreTableauDeBord(page);
        assert.equal(await contexte.count(), 0);
      }),
  ],
  [
    'theme: "Changer de thème" switches to dark, which survives a reload; the menu switches back to light',
    () =>
      surTableauDeBord({ largeur: 1280 }, async (page) => {
        const fondClair = await fondDe(page);
        await page.getByRole('button', { name: 'Changer de thème' }).click();
        assert.equal(await themeDe(page), 'sombre');
        assert.notEqual(await fondDe(page), fondClair, 'the dark theme leaves the page background as it was');
        assert.equal(await page.evaluate(() => localStorage.getItem('mirelo-theme')), 'sombre');
        await page.reload();
        await attendreTableauDeBord(page);
        assert.equal(await themeDe(page), 'sombre');
        // Narrower, the modules menu offers the toggle too, and closes after it.
        await page.setViewportSize({ width: 800, height: 900 });
        await page.getByRole('button', { name: 'Menu principal' }).click();
        await page.getByTestId('menu-modules').getByRole('button', { name: 'Mode clair' }).click();
        await page.getByTestId('menu-modules').waitFor({ state: 'detached' });
        assert.equal(await themeDe(page), 'clair');
        await page.reload();
        await attendreTableauDeBord(page);
        assert.equal(await themeDe(page), 'clair');
      }),
  ],
  [
    'journal: loading examples is logged and the chain verifies intact with the listed count',
    () =>
      surTableauDeBord({ largeur: 800 }, async (page) => {
        await chargerExemples(page);
        await page.getByRole('button', { name: 'Menu principal' }).click();
        await page.getByTestId('menu-modules').getByRole('button', { name: 'Journal SHA-256' }).click();
        const table = page.getByTestId('table-journal');
        await table.getByRole('cell', { name: 'Exemples chargés', exact: true }).waitFor();
        const ligne = table.getByTestId('entree-journal').filter({ hasText: 'Exemples chargés' });
        const cellules = (await ligne.getByRole('cell').allInnerTexts()).map((c) => c.trim());
        // Its chain index: the set-up's entry is 0.
        assert.equal(cellules[0], '1');
        assert.match(cellules[1], /^\d\d\/\d\d\/\d{4} \d\d:\d\d:\d\d$/);
        assert.equal(cellules[4], 'Tous les modules');
        assert.match(cellules[5], /^[0-9a-f]{12}$/);

        await page.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }).click();
        const lignes = await table.getByTestId('entree-journal').count();
        await page.getByTestId('message-journal').getByText(`Chaîne SHA-256 intacte (${lignes} entrées).`).waitFor();
        await page.getByRole('heading', { name: "Journal d'audit chaîné (SHA-256)" }).waitFor();
      }),
  ],
  [
    'journal: an entry altered in the database is reported at its index',
    () =>
      surTableauDeBord({ largeur: 800 }, async (page) => {
        await chargerExemples(page);
        // Tampers with the examples entry straight in IndexedDB, as another program could.
        // It is the newest entry, so its index in chain order is the number of entries - 1.
        const nombre = await page.evaluate(async () => {
          const attendre = (requete) =>
            new Promise((ok, ko) => {
              requete.onsuccess = () => ok(requete.result);
              requete.onerror = () => ko(requete.error);
            });
          const nom = (await indexedDB.databases()).find((b) => b.name?.startsWith('mirelo_')).name;
          const base = await attendre(indexedDB.open(nom));
          const journal = base.transaction('journal', 'readwrite').objectStore('journal');
          const entrees = await attendre(journal.getAll());
          const exemples = entrees.find((e) => e.action === 'GENERATION_EXEMPLES');
          await attendre(journal.put({ ...exemples, details: 'nb=18' }));
          base.close();
          return entrees.length;
        });
        await page.getByRole('button', { name: 'Menu principal' }).click();
        await page.getByTestId('menu-modules').getByRole('button', { name: 'Journal SHA-256' }).click();
        await page.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }).click();
        await page.getByTestId('message-journal').getByText(`Anomalie détectée à l'index ${nombre - 1}.`).waitFor();
      }),
  ],
  [
    'date field: typed dates are masked and checked; the calendar picks a day and closes',
    async () => {
      const serveur = await servirDossier(construirePageDates());
      try {
        await avecNavigateurFrais(async (contexte) => {
          const page = await contexte.newPage();
          const erreurs = [];
          page.on('pageerror', (erreur) => erreurs.push(erreur.message));
          await page.goto(serveur.local);
          const champ = page.getByTestId('champ-date_debut');
          const erreur = page.getByTestId('erreur-date-date_debut');
          const valeurFormulaire = page.getByTestId('valeur-formulaire');

          // Typed key by key, or pasted at once (one input event).
          for (const [tape, affiche, message, colle] of [
            ['31022026', '31/02/2026', "La date 31/02/2026 n'existe pas dans le calendrier."],
            ['29022028', '29/02/2028', null],
            ['1/2/2026', '12/20/26', 'Le mois doit être compris entre 01 et 12.'],
            ['2026-11-20', '20/11/2026', null, 'colle'],
          ]) {
            await champ.fill('');
            if (colle) {
              await champ.focus();
              await page.keyboard.insertText(tape);
            } else {
              await champ.pressSequentially(tape);
            }
            assert.equal(await champ.inputValue(), affiche, tape);
            assert.equal(await texte(valeurFormulaire), affiche, `${tape}: handed to the form`);
            if (message) assert.equal(await texte(erreur), message, tape);
            else assert.equal(await erreur.count(), 0, `${tape}: unexpected message`);
            assert.equal(await champ.getAttribute('aria-invalid'), message ? 'true' : null, tape);
          }

          // Picking day 15 of the month shown gives that date, in the field and in the form.
          await champ.fill('');
          const calendrier = page.getByRole('dialog', { name: 'Calendrier Date de début' });
          await page.getByTestId('calendrier-date_debut').click();
          await calendrier.waitFor();
          const mois = Number(await calendrier.getByRole('combobox', { name: 'Mois' }).inputValue()) + 1;
          const annee = await calendrier.getByRole('combobox', { name: 'Année' }).inputValue();
          await calendrier.getByRole('button', { name: '15', exact: true }).click();
          await calendrier.waitFor({ state: 'detached' });
          const mm = String(mois).padStart(2, '0');
          const attendu = `15/${mm}/${annee}`;
          assert.equal(await champ.inputValue(), attendu);
          assert.equal(await texte(valeurFormulaire), attendu);
          assert.equal(await page.getByTestId('datepicker-date_debut').inputValue(), `${annee}-${mm}-15`);

          // Each way of closing the popover, reopened on the chosen date's month with its day marked.
          const fermetures = {
            Escape: () => page.keyboard.press('Escape'),
            'mirelo-back-cal': () => page.evaluate(() => window.dispatchEvent(new Event('mirelo-back-cal'))),
            'a press outside': () => page.getByText('Valeur du formulaire').click(),
          };
          for (const [nom, fermer] of Object.entries(fermetures)) {
            await page.getByTestId('calendrier-date_debut').click();
            await calendrier.waitFor();
            assert.equal(await calendrier.locator('[aria-current="date"]').innerText(), '15', nom);
            await fermer();
            await calendrier.waitFor({ state: 'detached', timeout: 2_000 });
            assert.equal(await champ.inputValue(), attendu, `${nom} kept the value`);
          }
          assert.deepEqual(erreurs, []);
        });
      } finally {
        await serveur.arreter();
      }
    },
  ],
  [
    'accessibility: dashboard and journal have no serious or critical violation, in both themes',
    () =>
      surTableauDeBord({ largeur: 1280 }, async (page) => {
        await chargerExemples(page);
        const constats = [];
        for (const theme of ['clair', 'sombre']) {
          if ((await themeDe(page)) !== theme) await page.getByRole('button', { name: 'Changer de thème' }).click();
          await page.getByTestId('barre-laterale').getByTestId('nav-accueil').click();
          await attendreTableauDeBord(page);
          constats.push(...(await violationsGraves(page)).map((v) => `dashboard, ${theme}: ${v}`));
          await page.getByTestId('barre-laterale').getByTestId('nav-journal').click();
          await page.getByTestId('table-journal').getByRole('cell', { name: 'Exemples chargés' }).waitFor();
          constats.push(...(await violationsGraves(page)).map((v) => `journal, ${theme}: ${v}`));
        }
        assert.deepEqual(constats, []);
      }),
  ],
];

await executerAvecHote(hote, essais);

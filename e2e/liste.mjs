// Browser tests of the desktop module list at the desktop window (1200 × 800) and a large screen
// (1920 × 1080): the row actions stay in view and cells take the alignment of their kind of value in
// all five modules, a long text never widens the table, an edited record comes back in view and
// highlighted with its message, a selection never outlives the search that hid it, the deletion
// dialog names the records, a deletion is undone from the message bar, and the list passes an
// accessibility scan.
// Run: node e2e/liste.mjs [part of a test name]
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
import {
  attendreMessage,
  ecrireFiches,
  fichesBudget,
  idDeLigne,
  lignesTable,
  lireStore,
  ouvrirModule,
} from './outils-modules.mjs';


// Expected alignment of the six list columns of each module, by field key.
const MODULES = [
  {
    id: 'module1',
    alignements: {
      code_projet: 'center',
      nom_complet: 'left',
      categorie: 'left',
      date_echeance: 'center',
      reste_a_payer: 'right',
      statut: 'center',
    },
  },
  {
    id: 'module2',
    alignements: {
      reference_etape: 'center',
      code_projet: 'center',
      designation: 'left',
      phase: 'left',
      date_echeance: 'center',
      statut: 'center',
    },
  },
  {
    id: 'module3',
    alignements: {
      numero_poste: 'center',
      date_depense: 'center',
      code_projet: 'center',
      designation: 'left',
      montant_total: 'right',
      reste_a_payer: 'right',
    },
  },
  {
    id: 'module4',
    alignements: {
      code_contact: 'center',
      nom_complet: 'left',
      role_metier: 'left',
      code_projet: 'center',
      telephone: 'left',
      reste_a_payer: 'right',
    },
  },
  {
    id: 'module5',
    alignements: {
      reference_piece: 'center',
      date_operation: 'center',
      code_projet: 'center',
      type_suivi: 'left',
      designation: 'left',
      montant_mvt: 'right',
    },
  },
];

const BUDGET = { id: 'module3', table: 'budget_depenses', nom: 'Budget, devis et dépenses' };

const hote = await demarrerHote();

// A fresh browser on the dashboard at the first size; no page error allowed.
function avecApplication(fn, { exemples = true } = {}) {
  return avecNavigateurFrais(async (contexte) => {
    const [taille] = TAILLES_BUREAU;
    const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, taille);
    if (exemples) await chargerExemples(page);
    await fn(page);
    assert.deepEqual(erreurs, [], 'page errors');
  });
}

async function pourChaqueTaille(page, fn) {
  for (const taille of TAILLES_BUREAU) {
    await page.setViewportSize({ width: taille.largeur, height: taille.hauteur });
    await fn(`${taille.largeur}x${taille.hauteur}`);
  }
}

/** Widths that would need a sideways scroll: the page's and the table box's, each beyond its view. */
const debordements = (page) =>
  page.evaluate(() => {
    const boite = document.querySelector('[data-testid="table-module"]').parentElement;
    return {
      page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      table: boite.scrollWidth - boite.clientWidth,
    };
  });

/** Is the element's box wholly inside the viewport, and is it the element found at its centre? */
const dansLaVue = (locator) =>
  locator.evaluate((e) => {
    const r = e.getBoundingClientRect();
    const dedans = r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
    const auCentre = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return dedans && (auCentre === e || e.contains(auCentre));
  });

const recherche = (page) => page.getByRole('searchbox', { name: `Rechercher dans ${BUDGET.nom}` });

const essais = [
  [
    'every module: the first row\'s "Ouvrir" and "Modifier" in view without sideways scroll, cells aligned by kind',
    () =>
      avecApplication(async (page) => {
        await pourChaqueTaille(page, async (taille) => {
          for (const module of MODULES) {
            await ouvrirModule(page, module.id);
            const premiere = lignesTable(page).first();
            await premiere.waitFor();
            const id = await idDeLigne(premiere);
            for (const bouton of [`bouton-ouvrir-${id}`, `bouton-modifier-${id}`]) {
              assert.ok(await dansLaVue(page.getByTestId(bouton)), `${module.id} ${taille}: ${bouton} in view`);
            }
            assert.deepEqual(await debordements(page), { page: 0, table: 0 }, `${module.id} ${taille}: no overflow`);
            // Alignment of the header and first row's cell of every sortable column, by field key.
            const alignements = await page.getByTestId('table-module').evaluate((table) => {
              const entetes = [...table.querySelectorAll('thead th')];
              const cellules = [...table.querySelectorAll('tbody tr:first-child td')];
              const lu = {};
              entetes.forEach((th, i) => {
                const cle = th.querySelector('[data-testid^="tri-"]')?.dataset.testid.slice('tri-'.length);
                if (!cle) return;
                const [h, c] = [th, cellules[i]].map((e) => getComputedStyle(e).textAlign);
                lu[cle] = h === c ? h : `header ${h}, cell ${c}`;
              });
              return lu;
            });
            assert.deepEqual(alignements, module.alignements, `${module.id} ${taille}: alignments`);
            if (module.id === BUDGET.id) await capturer(page, `liste-${module.id}-${taille}`);
          }
        });
      }),
  ],
  [
    'a designation without spaces wraps inside its column, the whole text on hover',
    () =>
      avecApplication(async (page) => {
        const [fiche] = fichesBudget(1, { prefixe: 'long' });
        const designation = 'Carrelage'.repeat(400);
        await ecrireFiches(page, BUDGET.table, [
          { ...fiche, designation, numero_poste: `BUD-${'9'.repeat(120)}`, modifie_le: '2099-01-01T00:00:00.000Z' },
        ]);
        await ouvrirModule(page, BUDGET.id);
        const ligne = page.getByTestId(`ligne-${fiche.id}`);
        await ligne.waitFor();
        await pourChaqueTaille(page, async (taille) => {
          assert.deepEqual(await debordements(page), { page: 0, table: 0 }, `${taille}: no overflow`);
          assert.ok(await dansLaVue(page.getByTestId(`bouton-modifier-${fiche.id}`)), `${taille}: "Modifier" in view`);
          const hauteur = (await ligne.boundingBox()).height;
          assert.ok(hauteur < 120, `${taille}: the row stays short (${hauteur} px)`);
        });
        assert.equal(await ligne.getByTitle(designation).count(), 1, 'the whole designation on hover');
        await capturer(page, 'liste-designation-longue');
      }),
  ],
  [
    'after editing record 500 of 1,000 its row is in view and highlighted, with the message',
    () =>
      avecApplication(
        async (page) => {
          await ecrireFiches(page, BUDGET.table, fichesBudget(1_000));
          await pourChaqueTaille(page, async (taille) => {
            await ouvrirModule(page, BUDGET.id);
            await lignesTable(page).nth(199).waitFor();
            await page.getByTestId('bouton-afficher-plus').click();
            await page.getByTestId('bouton-afficher-plus').click();
            const ligne = lignesTable(page).nth(499);
            const id = await idDeLigne(ligne);
            await page.getByTestId(`bouton-modifier-${id}`).click();
            const formulaire = page.getByTestId('formulaire-module');
            const designation = `Poste revu ${taille}`;
            await formulaire.getByTestId('champ-designation').fill(designation);
            await formulaire.getByTestId('bouton-enregistrer').click();
            await attendreMessage(page, 'Modifications enregistrées.');
            const revue = page.getByTestId(`ligne-${id}`);
            await revue.filter({ hasText: designation }).waitFor();
            await page.waitForFunction(
              (e) => {
                const r = e.getBoundingClientRect();
                return r.top >= 0 && r.bottom <= innerHeight;
              },
              await revue.elementHandle(),
            );
            assert.match((await revue.getAttribute('class')) ?? '', /mirelo-ligne-evidence/, `${taille}: highlighted`);
            assert.ok(await dansLaVue(page.getByTestId('message-info-module')), `${taille}: message in view`);
            await page.getByTestId('barre-laterale').getByTestId('nav-accueil').click();
          });
        },
        { exemples: false },
      ),
  ],
  [
    'a search that hides the selected records clears them from the selection: nothing unseen can be deleted',
    () =>
      avecApplication(async (page) => {
        await ouvrirModule(page, BUDGET.id);
        await lignesTable(page).nth(2).waitFor();
        const ids = await Promise.all([0, 1, 2].map((i) => idDeLigne(lignesTable(page).nth(i))));
        const restante = await lignesTable(page).nth(2).locator('td').nth(4).innerText();
        for (const id of ids.slice(0, 2)) {
          await page.getByTestId(`ligne-${id}`).getByRole('checkbox').check();
        }
        await page.getByTestId('barre-selection').getByText('2 élément(s) sélectionné(s)').waitFor();
        await recherche(page).fill(restante.trim());
        await page.getByTestId('ligne-entete-module').getByText(/^1 élément/).waitFor();
        assert.equal(await page.getByTestId('barre-selection').count(), 0, 'no selection left');
        assert.equal(await page.getByRole('button', { name: /^Supprimer/ }).count(), 0, 'nothing to delete');
        await recherche(page).fill('');
        await lignesTable(page).nth(2).waitFor();
        assert.equal(await page.getByTestId('barre-selection').count(), 0, 'hidden records stay unselected');
        for (const id of ids) assert.equal(await page.getByTestId(`ligne-${id}`).getByRole('checkbox').isChecked(), false);
      }),
  ],
  [
    'the deletion dialog names five records, then how many more; accessibility of the list and the dialog',
    () =>
      avecApplication(async (page) => {
        const fiches = fichesBudget(8, { prefixe: 'sup' });
        await ecrireFiches(page, BUDGET.table, fiches);
        await ouvrirModule(page, BUDGET.id);
        await lignesTable(page).nth(10).waitFor();
        const constats = [];
        await pourChaqueTaille(page, async (taille) => {
          // Seven of the eight written records, taken in list order.
          const ids = [];
          for (let i = 0; ids.length < 7; i += 1) {
            const id = await idDeLigne(lignesTable(page).nth(i));
            if (id.startsWith('sup-')) ids.push(id);
          }
          for (const id of ids) await page.getByTestId(`ligne-${id}`).getByRole('checkbox').check();
          constats.push(...(await violationsGraves(page)).map((v) => `list ${taille}: ${v}`));
          await page.getByTestId('bouton-supprimer-selection').click();
          const dialogue = page.getByRole('dialog', { name: 'Confirmer la suppression' });
          await dialogue.waitFor();
          assert.match(await dialogue.innerText(), /7 élément\(s\) sélectionné\(s\)/);
          const noms = ids.slice(0, 5).map((id) => fiches.find((f) => f.id === id).designation);
          assert.deepEqual(await dialogue.getByTestId('noms-suppression').locator('li').allInnerTexts(), [
            ...noms,
            'et 2 autres',
          ]);
          constats.push(...(await violationsGraves(page)).map((v) => `dialog ${taille}: ${v}`));
          await capturer(page, `liste-suppression-${taille}`);
          await dialogue.getByRole('button', { name: 'Annuler' }).click();
          await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
          await page.getByRole('checkbox', { name: 'Tout sélectionner' }).uncheck();
        });
        assert.deepEqual(constats, []);
        assert.equal(await page.getByTestId('ligne-entete-module').innerText(), '11 éléments', 'nothing deleted');
      }),
  ],
  [
    'a deletion is undone by keyboard from the message bar: records back with their versions, tombstones gone, journalled',
    () =>
      avecApplication(async (page) => {
        const fiches = fichesBudget(3, { prefixe: 'ann' }).map((f, i) => ({ ...f, version_enregistrement: 2 + i }));
        await ecrireFiches(page, BUDGET.table, fiches);
        await ouvrirModule(page, BUDGET.id);
        const barre = page.getByTestId('message-info-module');
        const annuler = barre.getByRole('button', { name: 'Annuler' });
        const supprimer = async (ids) => {
          for (const id of ids) await page.getByTestId(`ligne-${id}`).getByRole('checkbox').check();
          await page.getByTestId('bouton-supprimer-selection').click();
          await page.getByTestId('confirmer-suppression').click();
          await attendreMessage(page, `${ids.length} élément(s) supprimé(s) définitivement.`);
          await annuler.waitFor();
        };
        const ids = ['ann-00000', 'ann-00002'];
        const avant = await lireStore(page, BUDGET.table);
        await supprimer(ids);
        assert.equal(await barre.getAttribute('role'), 'status', 'the bar is announced');
        await annuler.focus();
        await page.keyboard.press('Enter');
        await attendreMessage(page, 'Suppression annulée : 2 fiche(s) restaurée(s).');
        assert.equal(await annuler.count(), 0, 'offered once');
        for (const id of ids) await page.getByTestId(`ligne-${id}`).waitFor();
        const parId = (liste) => [...liste].sort((a, b) => a.id.localeCompare(b.id));
        assert.deepEqual(parId(await lireStore(page, BUDGET.table)), parId(avant), 'records exactly as they were');
        const tombstones = (await lireStore(page, 'meta')).find((e) => e.cle === 'tombstones_sync')?.valeur ?? [];
        assert.deepEqual(tombstones.filter((t) => ids.includes(t.id)), [], 'no tombstone left');
        const journal = (await lireStore(page, 'journal')).map((e) => `${e.action} ${e.cible} ${e.details}`);
        assert.ok(journal.includes(`ANNULATION_ACTION ${BUDGET.table} suppression;nb=2`), journal.join('\n'));
        // The bar with its offer, scanned as soon as it shows (the offer lasts 10 s).
        await supprimer(['ann-00001']);
        assert.deepEqual(await violationsGraves(page), [], 'list with the undo offer');
        await capturer(page, 'liste-annuler-1200x800');
      }),
  ],
  [
    'a period filter lists last month\'s expenses and the listing\'s preview carries the period in its title',
    () =>
      avecNavigateurFrais(async (contexte) => {
        // The examples' expenses date from November 2026: today is fixed in December.
        await contexte.clock.setFixedTime(new Date(2026, 11, 15, 10));
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, TAILLES_BUREAU[0]);
        await chargerExemples(page);
        await ouvrirModule(page, BUDGET.id);
        await lignesTable(page).nth(2).waitFor();
        const periode = page.getByRole('combobox', { name: 'Période (Date dépense)' });
        await periode.selectOption({ label: 'Ce mois' });
        await page.getByTestId('etat-vide').waitFor();
        await periode.selectOption({ label: 'Mois dernier' });
        await lignesTable(page).nth(2).waitFor();
        assert.equal(await page.getByTestId('ligne-entete-module').innerText(), '3 éléments (exemples)');
        await periode.selectOption({ label: 'Du … au …' });
        await page.getByLabel('Du', { exact: true }).waitFor();
        assert.deepEqual(await violationsGraves(page), [], 'list with a period range');
        await periode.selectOption({ label: 'Mois dernier' });
        await page.getByTestId('bouton-apercu-liste').click();
        const titre = 'État — Budget, devis et dépenses — novembre 2026';
        const apercu = page.getByRole('dialog', { name: `Visualiseur PDF A4 : ${titre}` });
        await apercu.waitFor();
        await apercu.getByRole('button', { name: 'Fermer le visualiseur documentaire' }).click();
        // On the phone the range's two dates fit the screen.
        await page.setViewportSize({ width: 390, height: 844 });
        await periode.selectOption({ label: 'Du … au …' });
        await page.getByLabel('Au', { exact: true }).waitFor();
        const depasse = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(depasse <= 0, `the phone page is ${depasse} px wider than the window`);
        assert.deepEqual(await violationsGraves(page), [], 'phone list with a period range');
        await capturer(page, 'liste-periode-390');
        assert.deepEqual(erreurs, []);
      }),
  ],
];

await executerAvecHote(hote, essais);

// Browser tests of the module screen, on the budget module: a user's whole path (add with live
// computed amounts, search, sort, sheet, CSV out and back in, edit, delete a selection), typing
// over a filled amount, and an accessibility scan of the list, the form, the sheet and the
// deletion dialog in both themes.
// The built UI is served by the test host (build folder from MIRELO_BUILD) to Debian's
// Chromium, each test on a fresh profile. Run: node e2e/modules.mjs [part of a test name]
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { demarrerHote, dossierFrais, executer, nettoyer } from './banc.mjs';
import {
  avecNavigateurFrais,
  capturer,
  chargerExemples,
  ouvrirTableauDeBord,
  violationsGraves,
} from './outils-coquille.mjs';
import {
  attendreMessage,
  cellulesListees,
  cheminEnregistre,
  idDeLigne,
  lignesTable,
  ouvrirModule,
  remplirFormulaire,
} from './outils-modules.mjs';

const BUDGET = { id: 'module3', nom: 'Budget, devis et dépenses', objet: 'Poste budgétaire' };

// Columns of the budget list, in order, as the table shows them.
const COLONNES = [
  'N° poste budget',
  'Date dépense',
  'Code projet',
  'Poste ou achat',
  'Coût total',
  'Reste à payer',
];
const COL_DESIGNATION = 3;
const COL_COUT = 4;
const COL_RESTE = 5;

const NOUVEAU_POSTE = {
  code_projet: 'PRJ-2026-001',
  designation: 'Céramique séjour et terrasse',
  categorie_budget: 'Matériaux & Travaux',
  fournisseur: 'Dépôt Mfoa Carrelages',
  mode_reglement: 'Wave',
  statut: 'À payer',
};

const hote = await demarrerHote();

const texte = async (locator) => (await locator.innerText()).trim();
// Money as the screen writes it: digits grouped by three with any kind of space.
const montant = (texteAffiche) => Number(texteAffiche.replace(/FCFA/, '').replace(/[\s\u00a0\u202f]/g, ''));

// A fresh browser at 1280 px on the dashboard with the examples loaded; no page error allowed.
function avecExemples(fn) {
  return avecNavigateurFrais(async (contexte) => {
    const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });
    await chargerExemples(page);
    await fn(page);
    assert.deepEqual(erreurs, [], 'page errors');
  });
}

const recherche = (page) => page.getByRole('searchbox', { name: `Rechercher dans ${BUDGET.nom}` });
const ligneEntete = (page, attendu) => page.getByTestId('ecran-module').getByText(attendu, { exact: true });

async function rechercher(page, texteRecherche, nombreAttendu) {
  await recherche(page).fill(texteRecherche);
  await ligneEntete(page, `${nombreAttendu} ${nombreAttendu > 1 ? 'éléments' : 'élément'}`).waitFor();
}

const essais = [
  [
    'budget module, a whole path: add, search, sort, sheet, CSV out and in, edit, delete two',
    () =>
      avecExemples(async (page) => {
        await ouvrirModule(page, BUDGET.id);
        await page.getByRole('heading', { name: BUDGET.nom }).waitFor();
        await ligneEntete(page, '3 éléments (exemples)').waitFor();
        const entetes = await page.getByTestId('table-module').locator('thead th').allInnerTexts();
        assert.deepEqual(
          entetes.map((t) => t.trim()).slice(1, -1),
          [COLONNES[0], `${COLONNES[1]} [Z-A]`, ...COLONNES.slice(2)],
          'columns, sorted on the date by default',
        );

        // The status filter narrows the list and the indicators computed over it.
        const indicateurs = () => page.locator('[data-testid^="indicateur-"]').allInnerTexts();
        await page.getByRole('combobox', { name: 'Filtrer par statut' }).selectOption('Payé');
        await ligneEntete(page, '2 éléments (exemples)').waitFor();
        assert.deepEqual(
          (await indicateurs()).map((t) => t.replace(/\s+/g, ' ').trim()).slice(2),
          ['Budget (Payé) 2', 'Total budget 2'],
        );
        await page.getByRole('combobox', { name: 'Filtrer par statut' }).selectOption('TOUS');
        await ligneEntete(page, '3 éléments (exemples)').waitFor();

        // Add: automatic code and date, computed amounts shown while typing.
        await page.getByRole('button', { name: `Ajouter ${BUDGET.objet}` }).click();
        const formulaire = page.getByTestId('formulaire-module');
        await formulaire.waitFor();
        const numero = await formulaire.getByTestId('champ-numero_poste').inputValue();
        assert.match(numero, /^BUD-/, 'automatic code');
        assert.match(await formulaire.getByTestId('champ-date_depense').inputValue(), /^\d\d\/\d\d\/\d{4}$/);
        await remplirFormulaire(page, { quantite: '40', prix_unitaire: '65000' });
        const total = formulaire.getByTestId('champ-montant_total');
        const reste = formulaire.getByTestId('champ-reste_a_payer');
        assert.match(await total.inputValue(), /^2\s600\s000 FCFA$/u, 'total shown live');
        await remplirFormulaire(page, { montant_verse: '1800000' });
        assert.match(await reste.inputValue(), /^800\s000 FCFA$/u, 'rest shown live');
        assert.equal(await total.getAttribute('readonly'), '', 'computed fields are read-only');

        // A required field left empty blocks the save with its message under it.
        await page.getByTestId('bouton-enregistrer').click();
        assert.equal(
          await texte(formulaire.getByTestId('erreur-designation')),
          'Le champ « Poste ou achat » est obligatoire.',
        );
        await remplirFormulaire(page, NOUVEAU_POSTE);
        await page.getByTestId('bouton-enregistrer').click();
        await attendreMessage(page, 'Enregistrement créé avec succès.');
        await formulaire.waitFor({ state: 'detached' });
        await ligneEntete(page, '4 éléments').waitFor();

        // Search typed without accents, on the list.
        await rechercher(page, '  CERAMIQUE sejour ', 1);
        const trouvee = lignesTable(page).first();
        const id = await idDeLigne(trouvee);
        const [cellules] = await cellulesListees(page);
        assert.equal(cellules[0], numero);
        assert.equal(cellules[COL_DESIGNATION], NOUVEAU_POSTE.designation);
        assert.equal(montant(cellules[COL_COUT]), 2_600_000);
        assert.equal(montant(cellules[COL_RESTE]), 800_000);
        await rechercher(page, '', 4);

        // Sort on "Coût total": numeric ascending, then descending on a second click.
        const triCout = page.getByTestId('tri-montant_total');
        await triCout.click();
        await triCout.getByText('Coût total [A-Z]').waitFor();
        const couts = async () => (await cellulesListees(page)).map((c) => montant(c[COL_COUT]));
        assert.deepEqual(await couts(), [370_000, 1_500_000, 2_600_000, 2_600_000]);
        await triCout.click();
        await triCout.getByText('Coût total [Z-A]').waitFor();
        assert.deepEqual(await couts(), [2_600_000, 2_600_000, 1_500_000, 370_000]);

        // Its sheet: title, version 1, every field with its form label and value.
        await page.getByTestId(`bouton-ouvrir-${id}`).click();
        const fiche = page.getByTestId('fiche-detail');
        await fiche.getByRole('heading', { name: `Fiche ${BUDGET.objet} — ${numero}` }).waitFor();
        await fiche.getByText('Version 1', { exact: true }).waitFor();
        const valeurFiche = (cle) => texte(fiche.getByTestId(`fiche-${cle}`));
        for (const cle of ['designation', 'fournisseur', 'mode_reglement', 'statut']) {
          assert.equal(await valeurFiche(cle), NOUVEAU_POSTE[cle], `sheet: ${cle}`);
        }
        assert.match(await valeurFiche('montant_total'), /^2\s600\s000 FCFA$/u);
        assert.match(await valeurFiche('reste_a_payer'), /^800\s000 FCFA$/u);
        await fiche.getByText('Coût total (FCFA)', { exact: true }).waitFor();
        await page.getByRole('button', { name: 'Retour à la liste' }).click();
        await page.getByTestId('table-module').waitFor();

        // CSV export of the list in its order (cost descending): the file named in the message.
        await page.getByTestId('bouton-exporter-csv').click();
        const message = await attendreMessage(page, '4 ligne(s) CSV exportée(s). Fichier enregistré dans : ');
        const chemin = cheminEnregistre(message);
        const dossierAttendu = join(hote.utilisateur, 'Documents', 'MIRELO Cap Solveo');
        assert.equal(resolve(chemin, '..'), dossierAttendu, 'saved in the Documents folder of the application');
        assert.match(chemin, /module3-\d\d-\d\d-\d{4}-\d\d-\d\d-\d\d\.csv$/);
        const octets = readFileSync(chemin);
        assert.deepEqual([...octets.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'byte order mark');
        const lignes = octets.subarray(3).toString('utf8').split('\r\n');
        assert.equal(lignes.length, 5, 'header and four lines, CR LF between them, none after the last');
        assert.equal(
          lignes[0],
          'N° poste budget;Date dépense;Code projet;Poste ou achat;Catégorie;Prestataire;Quantité;Coût unitaire;' +
            'Coût total;Montant payé;Reste à payer;Mode paiement;Statut budget;Réf. facture et reçu',
        );
        const notreLigne = lignes.find((l) => l.startsWith(`${numero};`));
        assert.ok(notreLigne, 'our record is exported');
        assert.equal(
          notreLigne.split(';').slice(2).join(';'),
          'PRJ-2026-001;Céramique séjour et terrasse;Matériaux & Travaux;Dépôt Mfoa Carrelages;' +
            '40;65000;2600000;1800000;800000;Wave;À payer;',
        );
        assert.deepEqual(
          lignes.slice(1).map((l) => l.split(';')[8]),
          ['2600000', '2600000', '1500000', '370000'],
          'lines in the order of the list',
        );

        // Import our line back, renamed and with falsified computed amounts: they are computed again.
        const falsifiee = notreLigne.split(';');
        falsifiee[3] = 'Céramique réimportée';
        falsifiee[8] = '1';
        falsifiee[10] = '999';
        const fichierImport = join(dossierFrais('csv'), 'budget.csv');
        writeFileSync(fichierImport, `\uFEFF${lignes[0]}\r\n${falsifiee.join(';')}`);
        await page.getByTestId('import-csv').setInputFiles(fichierImport);
        await page.getByRole('dialog', { name: 'Aperçu de l’import CSV' }).getByRole('button', { name: 'Importer 1 ligne' }).click();
        await attendreMessage(page, '1 ligne(s) importée(s) depuis le fichier CSV.');
        await ligneEntete(page, '5 éléments').waitFor();
        await rechercher(page, 'reimportee', 1);
        const [importee] = await cellulesListees(page);
        assert.equal(importee[0], numero, 'the code comes from the file');
        assert.equal(montant(importee[COL_COUT]), 2_600_000, 'total recomputed');
        assert.equal(montant(importee[COL_RESTE]), 800_000, 'rest recomputed');
        assert.equal(await page.getByTestId('import-csv').inputValue(), '', 'the chooser is reset');

        // Edit our record: version 2 on its sheet, the new quantity counted.
        await rechercher(page, 'ceramique', 2);
        await page.getByTestId(`bouton-modifier-${id}`).click();
        await formulaire.waitFor();
        assert.equal(await formulaire.getByTestId('champ-designation').inputValue(), NOUVEAU_POSTE.designation);
        await remplirFormulaire(page, { quantite: '50' });
        assert.match(await total.inputValue(), /^3\s250\s000 FCFA$/u);
        await page.getByTestId('bouton-enregistrer').click();
        await attendreMessage(page, 'Modifications enregistrées.');
        await page.getByTestId(`bouton-ouvrir-${id}`).click();
        await fiche.getByText('Version 2', { exact: true }).waitFor();
        assert.match(await valeurFiche('montant_total'), /^3\s250\s000 FCFA$/u);
        await page.getByRole('button', { name: 'Retour à la liste' }).click();

        // Delete both "céramique" records; "Annuler" first deletes nothing.
        await rechercher(page, 'ceramique', 2);
        await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
        const barre = page.getByTestId('barre-selection');
        const dialogue = page.getByRole('dialog', { name: 'Confirmer la suppression' });
        const texteDialogue =
          'Voulez-vous supprimer définitivement 2 élément(s) sélectionné(s) ? ' +
          "Cette opération est enregistrée dans le journal d'audit SHA-256.";
        await barre.getByRole('button', { name: 'Supprimer (2)' }).click();
        assert.equal(await dialogue.getAttribute('aria-modal'), 'true');
        await dialogue.getByText(texteDialogue).waitFor();
        await dialogue.getByRole('button', { name: 'Annuler' }).click();
        await dialogue.waitFor({ state: 'detached' });
        assert.equal(await lignesTable(page).count(), 2, '"Annuler" deleted something');
        await barre.getByRole('button', { name: 'Supprimer (2)' }).click();
        await dialogue.getByTestId('confirmer-suppression').click();
        await attendreMessage(page, '2 élément(s) supprimé(s) définitivement.');
        await dialogue.waitFor({ state: 'detached' });
        await page.getByText('Aucun résultat ne correspond à votre recherche ou à vos filtres.').waitFor();
        assert.equal(await barre.count(), 0, 'the deleted records left the selection');
        await capturer(page, 'modules-budget-apres-suppression');

        // The deletion is stored: after a reload the three examples remain.
        await page.reload();
        await page.getByTestId('barre-laterale').waitFor();
        await ouvrirModule(page, BUDGET.id);
        await ligneEntete(page, '3 éléments (exemples)').waitFor();
      }),
  ],
  [
    'form: Tab into a filled amount and typing replaces it, as in any text field; the total follows',
    () =>
      avecExemples(async (page) => {
        await ouvrirModule(page, BUDGET.id);
        await page.getByRole('button', { name: `Ajouter ${BUDGET.objet}` }).click();
        const formulaire = page.getByTestId('formulaire-module');
        await remplirFormulaire(page, { prix_unitaire: '65000', quantite: '40' });
        const prix = formulaire.getByTestId('champ-prix_unitaire');
        assert.match(await prix.inputValue(), /^65\s000$/u, 'grouped once it loses the focus');
        // The field after "Quantité" is "Coût unitaire": a keyboard user tabs into it and types.
        await formulaire.getByTestId('champ-quantite').focus();
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'champ-prix_unitaire');
        await page.keyboard.type('70000');
        await page.keyboard.press('Tab');
        const saisi = await prix.inputValue();
        assert.match(saisi, /^70\s000$/u, `the typed amount should replace the old one, the field reads ${saisi}`);
        assert.match(await formulaire.getByTestId('champ-montant_total').inputValue(), /^2\s800\s000 FCFA$/u);
      }),
  ],
  [
    'accessibility: list, form, sheet and deletion dialog have no serious or critical violation, in both themes',
    () =>
      avecExemples(async (page) => {
        const constats = [];
        for (const theme of ['clair', 'sombre']) {
          const scanner = async (vue) =>
            constats.push(...(await violationsGraves(page)).map((v) => `${vue}, ${theme}: ${v}`));
          if (theme === 'sombre') await page.getByRole('button', { name: 'Changer de thème' }).click();
          await ouvrirModule(page, BUDGET.id);
          await lignesTable(page).first().waitFor();
          await scanner('list');
          await page.getByRole('button', { name: `Ajouter ${BUDGET.objet}` }).click();
          const formulaire = page.getByTestId('formulaire-module');
          // After an empty save, so error texts and invalid fields are scanned too.
          await formulaire.getByTestId('bouton-enregistrer').click();
          await formulaire.getByTestId('erreur-designation').waitFor();
          await scanner('form');
          await formulaire.getByRole('button', { name: 'Annuler', exact: true }).click();
          const id = await idDeLigne(lignesTable(page).first());
          await page.getByTestId(`bouton-ouvrir-${id}`).click();
          const fiche = page.getByTestId('fiche-detail');
          await fiche.waitFor();
          await scanner('sheet');
          await fiche.getByRole('button', { name: 'Supprimer', exact: true }).click();
          const dialogue = page.getByRole('dialog', { name: 'Confirmer la suppression' });
          await dialogue.waitFor();
          await scanner('deletion dialog');
          await dialogue.getByRole('button', { name: 'Annuler' }).click();
          await page.getByRole('button', { name: 'Retour à la liste' }).click();
        }
        assert.deepEqual(constats, []);
      }),
  ],
];

let reussi = false;
try {
  reussi = await executer(essais);
} finally {
  await hote.arreter();
  if (reussi) nettoyer();
}

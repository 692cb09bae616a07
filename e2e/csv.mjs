// Browser tests of CSV exchange on the budget module: a spreadsheet's file of 1,000 lines in
// Windows-1252 imported with its progress shown and the chooser disabled meanwhile, each line
// journalled with its own code; a PNG renamed .csv refused; an export whose formula-like texts
// reach the disk behind an apostrophe, under a file name that carries the time.
// The built UI is served by the test host (build folder from MIRELO_BUILD) to Debian's
// Chromium, each test on a fresh profile. Run: node e2e/csv.mjs [part of a test name]
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { demarrerHote, dossierFrais, executerAvecHote } from './banc.mjs';
import { avecNavigateurFrais, capturer, ouvrirTableauDeBord } from './outils-coquille.mjs';
import { attendreMessage, cheminEnregistre, ecrireFiches, fichesBudget, lireStore, ouvrirModule } from './outils-modules.mjs';

const MODULE = 'module3';
const TABLE = 'budget_depenses';
const NOM_BASE = 'mirelo_com_mirelo_cap_solveo';

const hote = await demarrerHote();

/** A file written in `dossier`: text in Latin-1 bytes (what Windows-1252 gives for these letters) or raw bytes. */
function fichier(nom, contenu, encodage) {
  const chemin = join(dossierFrais('csv'), nom);
  writeFileSync(chemin, typeof contenu === 'string' ? Buffer.from(contenu, encodage) : contenu);
  return chemin;
}

function avecBudget(fn) {
  return avecNavigateurFrais(async (contexte) => {
    const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });
    await ouvrirModule(page, MODULE);
    await fn(page);
    assert.deepEqual(erreurs, [], 'page errors');
  });
}

const essais = [
  [
    'a spreadsheet file of 1,000 lines in Windows-1252: preview, progress, chooser disabled, accents, codes, dates, ' +
      'amounts, then the whole import removed',
    () =>
      avecBudget(async (page) => {
        const lignes = ['Poste ou achat;Quantité;Coût unitaire;Date dépense'];
        for (let i = 0; i < 1_000; i += 1) lignes.push(`Béton dosé n°${i};${1 + (i % 9)};1500;2026-03-15`);
        lignes.push('Gravier concassé;2;800;31/02/2025', 'Remboursement;-2;-1500;01/03/2026', ';;;;;;', ';;;;;;');
        const csv = fichier('budget-tableur.csv', lignes.join('\r\n'), 'latin1');

        // Notes, inside the page, what the screen showed while the import ran.
        await page.evaluate(() => {
          window.__vu = { progression: [], desactive: false };
          new MutationObserver(() => {
            const ligne = document.querySelector('[data-testid="progression-import-csv"]');
            if (!ligne) return;
            if (window.__vu.progression.at(-1) !== ligne.textContent) window.__vu.progression.push(ligne.textContent);
            window.__vu.desactive ||= document.querySelector('[data-testid="import-csv"]').disabled;
          }).observe(document.body, { childList: true, subtree: true, characterData: true });
        });
        await page.getByTestId('import-csv').setInputFiles(csv);
        const apercu = page.getByRole('dialog', { name: 'Aperçu de l’import CSV' });
        assert.equal(
          await apercu.getByTestId('colonnes-reconnues').textContent(),
          'Colonnes reconnues : Poste ou achat, Quantité, Coût unitaire, Date dépense',
        );
        assert.equal(await apercu.getByTestId('nombre-lignes-import').textContent(), "1001 ligne(s) à importer. Les premières, telles qu'elles seront enregistrées :");
        assert.equal(await apercu.getByTestId('premieres-lignes-import').locator('tbody tr').count(), 3);
        assert.equal(await lireStore(page, TABLE).then((f) => f.length), 0, 'nothing written before the go-ahead');
        await capturer(page, 'csv-import-apercu');
        const debut = performance.now();
        await apercu.getByRole('button', { name: 'Importer 1001 lignes' }).click();
        const message = await attendreMessage(page, 'ligne(s) importée(s)');
        console.log(`     1,002 lines imported in ${Math.round(performance.now() - debut)} ms`);
        assert.equal(
          message.replace(/\s*Fermer$/, '').replace(/\s*Retirer cet import$/, '').replace(/\s*Annuler$/, ''),
          '1001 ligne(s) importée(s) depuis le fichier CSV. 1 ligne(s) à vérifier : date impossible gardée telle ' +
            'quelle (ligne 1002). 1 ligne(s) non importée(s) : montant ou nombre négatif ou supérieur à ' +
            '999 999 999 999 999 (ligne 1003).',
        );
        const vu = await page.evaluate(() => window.__vu);
        assert.equal(vu.progression[0], 'Import en cours : 0 / 1001');
        assert.ok(vu.progression.includes('Import en cours : 500 / 1001'), vu.progression.join(' | '));
        assert.ok(vu.desactive, 'the chooser is disabled while the import runs');
        assert.equal(await page.getByTestId('progression-import-csv').count(), 0);
        assert.equal(await page.getByTestId('import-csv').isDisabled(), false);
        await capturer(page, 'csv-import-1000');

        const fiches = await lireStore(page, TABLE);
        assert.equal(fiches.length, 1_001);
        assert.equal(new Set(fiches.map((f) => f.numero_poste)).size, 1_001, 'one automatic code per line');
        const beton = fiches.find((f) => f.designation === 'Béton dosé n°7');
        assert.ok(beton, 'accents read from Windows-1252');
        assert.deepEqual([beton.quantite, beton.montant_total, beton.date_depense], [8, 12_000, '15/03/2026']);
        assert.equal(fiches.find((f) => f.designation === 'Gravier concassé')?.date_depense, '31/02/2025');
        const journal = await lireStore(page, 'journal');
        const creations = new Set(journal.filter((e) => e.action === 'CREATION').map((e) => e.cible));
        assert.deepEqual(creations, new Set(fiches.map((f) => `${TABLE}:${f.id}`)), 'one journal entry per record');

        await page.getByRole('button', { name: 'Retirer cet import' }).click();
        await page.getByTestId('confirmer-suppression').click();
        await attendreMessage(page, 'Import retiré : 1001 fiche(s) supprimée(s).');
        assert.equal((await lireStore(page, TABLE)).length, 0);
        const retrait = (await lireStore(page, 'journal')).filter((e) => e.action === 'RETRAIT_IMPORT_CSV');
        assert.deepEqual(retrait.map((e) => e.details), ['nb=1001']);
      }),
  ],
  [
    'a PNG renamed .csv, a file whose headers match nothing and the contacts file are refused, nothing written',
    () =>
      avecBudget(async (page) => {
        const avant = (await lireStore(page, TABLE)).length;
        const png = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489', 'hex');
        await page.getByTestId('import-csv').setInputFiles(fichier('photo.csv', png));
        await attendreMessage(page, "Ce fichier n'est pas un fichier texte CSV");
        await page.getByTestId('import-csv').setInputFiles(fichier('autre.csv', 'Nom;Prix\nSable;800\n', 'utf8'));
        await attendreMessage(page, 'Aucune colonne de ce fichier ne correspond à un champ du module');
        const contacts = 'Code contact;Nom ou entreprise;Code projet;Téléphone\nCNT-1;Awa;PRJ-2026-001;+242 06\n';
        await page.getByTestId('import-csv').setInputFiles(fichier('contacts.csv', contacts, 'utf8'));
        const refus = page.getByRole('dialog', { name: 'Import impossible' });
        assert.match(await refus.getByRole('alert').textContent(), /^Import refusé : ce fichier ne remplit aucun champ obligatoire/);
        await refus.getByRole('button', { name: 'Fermer' }).click();
        assert.equal((await lireStore(page, TABLE)).length, avant);
      }),
  ],
  [
    'export: formula-like texts go out behind an apostrophe, amounts as numbers, the time in the file name',
    () =>
      avecBudget(async (page) => {
        // As a collaborator's or a sync's records could hold them.
        const [fiche] = fichesBudget(1, { prefixe: 'formules' });
        await ecrireFiches(page, TABLE, [
          {
            ...fiche,
            designation: '=HYPERLINK("http://exemple.test";"ici")',
            fournisseur: '+SUM(A1)|cmd',
            observations: '@x',
            montant_verse: '-2500',
            prix_unitaire: 1e23,
          },
        ]);
        await page.getByTestId('barre-laterale').getByTestId('nav-accueil').click();
        await ouvrirModule(page, MODULE);
        await page.getByTestId('bouton-exporter-csv').click();
        const chemin = cheminEnregistre(await attendreMessage(page, 'ligne(s) CSV exportée(s)'));
        assert.match(chemin, /module3-\d\d-\d\d-\d{4}-\d\d-\d\d-\d\d\.csv$/);
        const [, ...lignes] = readFileSync(chemin).subarray(3).toString('utf8').split('\r\n');
        const notre = lignes.find((l) => l.startsWith(`${fiche.numero_poste};`));
        assert.ok(notre, 'our line is exported');
        assert.equal(
          notre,
          `${fiche.numero_poste};${fiche.date_depense};${fiche.code_projet};` +
            `"'=HYPERLINK(""http://exemple.test"";""ici"")";Matériaux & Travaux;'+SUM(A1)|cmd;${fiche.quantite};` +
            `100000000000000000000000;${fiche.montant_total};-2500;${fiche.reste_a_payer};Virement;Payé;'@x`,
        );
      }),
  ],
];

await executerAvecHote(hote, essais);

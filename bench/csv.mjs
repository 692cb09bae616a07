// CSV import figures on the budget module, in Chromium served by the test host of MIRELO_BUILD,
// at 1280 px. A file of 1,000 lines is chosen in "Importer CSV"; inside the page a timer runs
// from the change event to the first frame painted with the final message, and notes when the
// progress line first shows and how many different progress texts it showed. A second series
// imports with 2,000 tombstones stored (each record's write reads that list). Prints only
// "name: value unit" lines on stdout; single runs go to stderr.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { demarrerHote, dossierFrais, nettoyer } from '../e2e/banc.mjs';
import { avecNavigateurFrais, ouvrirTableauDeBord } from '../e2e/outils-coquille.mjs';
import { ecrireFiches, fichesBudget, mediane, ouvrirModule, viderStore } from '../e2e/outils-modules.mjs';

const TABLE = 'budget_depenses';
const MODULE = 'module3';
const LIGNES = 1_000;
const ESSAIS = 3;

const LIBELLES = [
  ['date_depense', 'Date dépense'],
  ['code_projet', 'Code projet'],
  ['designation', 'Poste ou achat'],
  ['categorie_budget', 'Catégorie'],
  ['fournisseur', 'Prestataire'],
  ['quantite', 'Quantité'],
  ['prix_unitaire', 'Coût unitaire'],
  ['montant_verse', 'Montant payé'],
  ['mode_reglement', 'Mode paiement'],
  ['statut', 'Statut budget'],
  ['observations', 'Réf. facture et reçu'],
];

// No "N° poste budget" column: every line takes an automatic code, as in a first bulk entry.
function fichierCsv(nombre) {
  const lignes = [
    LIBELLES.map(([, libelle]) => libelle).join(';'),
    ...fichesBudget(nombre, { prefixe: 'csv' }).map((f) => LIBELLES.map(([cle]) => f[cle]).join(';')),
  ];
  const chemin = join(dossierFrais('banc-csv'), `budget-${nombre}.csv`);
  writeFileSync(chemin, `\uFEFF${lignes.join('\r\n')}`);
  return chemin;
}

/** Arms the in-page timer; returns a function that waits for { total, progression, etapes }. */
async function armerImport(page, attendu) {
  await page.evaluate((attendu) => {
    window.__import = new Promise((fini) => {
      let debut;
      let progression;
      const etapes = new Set();
      const observateur = new MutationObserver(() => {
        const ligne = document.querySelector('[data-testid="progression-import-csv"]');
        if (ligne) {
          etapes.add(ligne.textContent);
          progression ??= performance.now() - debut;
        }
        const message = document.querySelector('[data-testid="message-info-module"]');
        if (!message?.textContent.includes(attendu)) return;
        observateur.disconnect();
        requestAnimationFrame(() =>
          setTimeout(() => fini({ total: performance.now() - debut, progression, etapes: etapes.size })),
        );
      });
      document.addEventListener(
        'change',
        () => {
          debut = performance.now();
          observateur.observe(document.body, { childList: true, subtree: true, characterData: true });
        },
        { capture: true, once: true },
      );
    });
  }, attendu);
  return () => page.evaluate(() => window.__import);
}

async function allerAccueil(page) {
  await page.getByTestId('barre-laterale').getByTestId('nav-accueil').click();
  await page.getByTestId('ecran-module').waitFor({ state: 'detached' });
}

async function serieImports(page, csv, { tombstones = 0 } = {}) {
  const mesures = [];
  for (let i = 0; i < ESSAIS; i += 1) {
    await viderStore(page, TABLE);
    const liste = Array.from({ length: tombstones }, (_, n) => ({
      table: TABLE,
      id: `supprime-${n}`,
      deleted_at: '2026-01-01T00:00:00.000Z',
      deleted_by: 'banc',
    }));
    await ecrireFiches(page, 'meta', [{ cle: 'tombstones_sync', valeur: liste }]);
    await ouvrirModule(page, MODULE);
    const attendre = await armerImport(page, `${LIGNES} ligne(s) importée(s)`);
    await page.getByTestId('import-csv').setInputFiles(csv);
    mesures.push(await attendre());
    const enregistrees = await page.evaluate(
      (table) =>
        new Promise((fini, echec) => {
          const ouverture = indexedDB.open('mirelo_com_mirelo_cap_solveo');
          ouverture.onerror = () => echec(ouverture.error);
          ouverture.onsuccess = () => {
            const compte = ouverture.result.transaction(table).objectStore(table).count();
            compte.onsuccess = () => {
              ouverture.result.close();
              fini(compte.result);
            };
          };
        }),
      TABLE,
    );
    if (enregistrees !== LIGNES) throw new Error(`${enregistrees} records stored, ${LIGNES} expected`);
    await allerAccueil(page);
  }
  return mesures;
}

function rapporter(figures, nom, mesures) {
  const decrire = (m) =>
    `${Math.round(m.total)} ms (progress at ${m.progression === undefined ? '-' : Math.round(m.progression)} ms, ` +
    `${m.etapes} steps)`;
  console.error(`${nom} runs: ${mesures.map(decrire).join('; ')}`);
  figures.push([nom, Math.round(mediane(mesures.map((m) => m.total))), 'ms']);
  return mesures;
}

const hote = await demarrerHote();
const figures = [];
try {
  await avecNavigateurFrais(async (contexte) => {
    const { page } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });
    const csv = fichierCsv(LIGNES);
    const simples = rapporter(figures, 'csv_import_1000', await serieImports(page, csv));
    const progressions = simples.map((m) => m.progression).filter((p) => p !== undefined);
    if (progressions.length > 0) {
      figures.push(['csv_import_1000_first_progress', Math.round(mediane(progressions)), 'ms']);
      figures.push(['csv_import_1000_progress_steps', mediane(simples.map((m) => m.etapes)), 'steps']);
    }
    rapporter(figures, 'csv_import_1000_tombstones_2000', await serieImports(page, csv, { tombstones: 2_000 }));
  });
} finally {
  await hote.arreter();
}
nettoyer();
for (const [nom, valeur, unite] of figures) console.log(`${nom}: ${valeur} ${unite}`);

// Module screen figures on the budget module, in Chromium served by the test host of
// MIRELO_BUILD, at 1280 px (desktop table). Each figure is timed inside the page, from the
// user's event (click, key, file chosen) to the first frame painted after the screen shows
// its result. Prints only "name: value unit" lines on stdout; single runs go to stderr.
// An argument keeps only the figures whose name contains it (node bench/modules.mjs show_more).
// The CSV import has its own figures: bench/csv.mjs.
import { demarrerHote, nettoyer } from '../e2e/banc.mjs';
import { avecNavigateurFrais, ouvrirTableauDeBord } from '../e2e/outils-coquille.mjs';
import {
  armerMesure,
  ecrireFiches,
  fichesBudget,
  mediane,
  ouvrirModule,
  viderStore,
} from '../e2e/outils-modules.mjs';

const TABLE = 'budget_depenses';
const JOUR_MS = 86_400_000;
const jour = (n) => {
  const d = new Date(Date.UTC(2026, 0, 1) + n * JOUR_MS);
  return `${String(d.getUTCDate()).padStart(2, '0')}/${String(d.getUTCMonth() + 1).padStart(2, '0')}/${d.getUTCFullYear()}`;
};
const enveloppe = (table, i) => {
  const horodatage = new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString();
  const id = `${table}-${String(i).padStart(5, '0')}`;
  return { id, cree_le: horodatage, modifie_le: horodatage, version_enregistrement: 1, op_uuid: `${id}-op`, est_exemple: false, est_formation: false };
};

/**
 * 10,000 records in each module for the dashboard and the project page: project i is due i/4 days
 * after 01/01/2026 (so the first ones are late), and the records of the other modules belong to
 * the first 100 projects in turn, one in five naming its project by title as quick-create does.
 */
function fichesParProjet(nombre) {
  const projet = (i) => (i % 5 === 0 ? `Projet banc ${i % 100}` : `PRJ-BANC-${i % 100}`);
  const tables = { projets_vie: [], etapes_jalons: [], prestataires_contacts: [], demarches_epargne: [] };
  for (let i = 0; i < nombre; i += 1) {
    tables.projets_vie.push({
      ...enveloppe('projets_vie', i),
      code_projet: `PRJ-BANC-${i}`,
      nom_complet: `Projet banc ${i}`,
      categorie: 'Construction maison',
      priorite: 'Haute',
      date_debut: jour(0),
      date_echeance: jour(Math.floor(i / 4)),
      lieu_projet: 'Brazzaville',
      montant_attendu: 28_000_000,
      montant_verse: 12_500_000,
      reste_a_payer: 15_500_000,
      avancement_pct: 40,
      statut: 'En cours',
    });
    tables.etapes_jalons.push({
      ...enveloppe('etapes_jalons', i),
      reference_etape: `ETA-${i}`,
      code_projet: projet(i),
      designation: `Étape ${i}`,
      phase: 'Phase 3 — Exécution',
      priorite: 'Haute',
      date_debut: jour(0),
      date_echeance: jour(300 + (i % 120)),
      responsable: 'Chef de chantier',
      effort_jours: 5,
      statut: ['À faire', 'En cours', 'Bloqué', 'Terminé'][i % 4],
    });
    tables.prestataires_contacts.push({
      ...enveloppe('prestataires_contacts', i),
      code_contact: `PRE-${i}`,
      nom_complet: `Prestataire ${i % 300}`,
      role_metier: 'Maçon / Architecte',
      code_projet: projet(i),
      telephone: '+242 06 123 45 67',
      ville_quartier: 'Talangaï',
      date_engagement: jour(i % 300),
      montant_attendu: 450_000,
      montant_verse: 250_000,
      reste_a_payer: 200_000,
      evaluation: 'Fiable',
      statut: 'Confirmé',
    });
    tables.demarches_epargne.push({
      ...enveloppe('demarches_epargne', i),
      reference_piece: `CAI-${i}`,
      date_operation: jour(i % 340),
      code_projet: projet(i),
      type_suivi: i % 2 ? 'Versement épargne' : 'Pièce administrative',
      designation: `Pièce ${i}`,
      organisme: 'Banque',
      date_expiration: jour(330 + (i % 400)),
      montant_mvt: 75_000,
      statut: 'Validé',
    });
  }
  const budget = fichesBudget(nombre, { prefixe: 'projet' }).map((f, i) => ({ ...f, code_projet: projet(i), fournisseur: `Prestataire ${i % 300}` }));
  return { ...tables, budget_depenses: budget };
}
const TABLES_MODULES = ['projets_vie', 'etapes_jalons', 'budget_depenses', 'prestataires_contacts', 'demarches_epargne'];
const MODULE = 'module3';

async function allerAccueil(page) {
  await page.getByTestId('barre-laterale').getByTestId('nav-accueil').click();
  await page.getByTestId('ecran-module').waitFor({ state: 'detached' });
}

async function serie(nom, valeurs) {
  console.error(`${nom} runs (ms): ${valeurs.map(Math.round).join(' ')}`);
  return Math.round(mediane(valeurs));
}

const FIGURES = [
  'module_open_10000',
  'module_search_keystroke_first_rows_10000',
  'module_search_keystroke_first_rows_10000_worst',
  'module_search_keystroke_10000',
  'module_search_keystroke_10000_worst',
  'csv_export_10000',
  'module_show_more_at_200',
  'module_show_more_at_2800',
  'global_search_open_50000',
  'global_search_reopen_50000',
  'global_search_keystroke_50000',
  'global_search_keystroke_50000_worst',
  'dashboard_todo_10000',
  'project_page_10000',
];
const filtre = process.argv[2] ?? '';
const voulu = (...noms) => noms.some((nom) => nom.includes(filtre));

const hote = await demarrerHote();
const figures = {};
try {
  await avecNavigateurFrais(async (contexte) => {
    const { page } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });

    // "Afficher 200 lignes de plus" on 3,000 records, step by step to the end: the first step
    // (200 rows already drawn) against the last (2,800 drawn). Each round opens the list afresh.
    if (voulu('module_show_more_at_200', 'module_show_more_at_2800')) {
      await viderStore(page, TABLE);
      await ecrireFiches(page, TABLE, fichesBudget(3_000));
      const premiers = [];
      const derniers = [];
      for (let tour = 0; tour < 3; tour += 1) {
        await ouvrirModule(page, MODULE);
        await page.getByTestId('bouton-afficher-plus').waitFor();
        for (let rangees = 400; rangees <= 3_000; rangees += 200) {
          const attendre = await armerMesure(page, 'click', { rangees });
          await page.getByTestId('bouton-afficher-plus').click();
          const duree = await attendre();
          if (rangees === 400) premiers.push(duree);
          if (rangees === 3_000) derniers.push(duree);
        }
        await allerAccueil(page);
      }
      figures.module_show_more_at_200 = await serie('module_show_more_at_200', premiers);
      figures.module_show_more_at_2800 = await serie('module_show_more_at_2800', derniers);
    }

    if (voulu('module_open_10000', 'module_search_keystroke_first_rows_10000', 'module_search_keystroke_10000', 'csv_export_10000')) {
      await viderStore(page, TABLE);
      await ecrireFiches(page, TABLE, fichesBudget(10_000));

      const ouvertures = [];
      for (let i = 0; i < 5; i += 1) {
        const attendre = await armerMesure(page, 'click', { lignes: 10_000 });
        await page.getByTestId('barre-laterale').getByTestId(`nav-module-${MODULE}`).click();
        ouvertures.push(await attendre());
        if (i < 4) await allerAccueil(page);
      }
      figures.module_open_10000 = await serie('module_open_10000', ouvertures);

      // Each key changes the listed count: "zx" lists all, then a, b, c, d narrow to 1,000, 100,
      // 10 and 1 records, and four backspaces widen back to 10,000.
      const recherche = page.getByRole('searchbox', { name: /^Rechercher dans / });
      await recherche.fill('zx');
      // Timed to the first painted rows (those that fill the window, or all when fewer), then to the
      // whole step of 200.
      const premieres = [];
      const frappes = [];
      for (let tour = 0; tour < 4; tour += 1) {
        for (const [touche, lignes] of [
          ['a', 1_000],
          ['b', 100],
          ['c', 10],
          ['d', 1],
          ['Backspace', 10],
          ['Backspace', 100],
          ['Backspace', 1_000],
          ['Backspace', 10_000],
        ]) {
          const attendre = await armerMesure(page, 'keydown', { lignes, premieres: tour % 2 === 0 });
          await recherche.press(touche);
          (tour % 2 === 0 ? premieres : frappes).push(await attendre());
        }
      }
      figures.module_search_keystroke_first_rows_10000 = await serie('module_search_keystroke_first_rows_10000', premieres);
      figures.module_search_keystroke_10000 = await serie('module_search_keystroke_10000', frappes);
      // The aim holds for every key, not only the median one.
      figures.module_search_keystroke_first_rows_10000_worst = Math.round(Math.max(...premieres));
      figures.module_search_keystroke_10000_worst = Math.round(Math.max(...frappes));

      const exports = [];
      for (let i = 0; i < 3; i += 1) {
        const fermer = page.getByRole('button', { name: 'Fermer le message' });
        if (await fermer.count()) await fermer.click();
        const attendre = await armerMesure(page, 'click', { message: '10000 ligne(s) CSV exportée(s).' });
        await page.getByTestId('bouton-exporter-csv').click();
        exports.push(await attendre());
      }
      figures.csv_export_10000 = await serie('csv_export_10000', exports);
    }

    // The search across modules on 10,000 records in each of the five modules: Ctrl+K to the
    // dialog ready, the first time (the records read and indexed) and again (the index kept while
    // nothing changed), then each key to its results painted. Every
    // record's name holds its module's token, so the keys narrow 50,000 matches to 5,000, 500, 50
    // and 5, and backspaces widen them back.
    if (voulu('global_search_open_50000', 'global_search_reopen_50000', 'global_search_keystroke_50000')) {
      for (const table of TABLES_MODULES) {
        const fiches = fichesBudget(10_000, { prefixe: table }).map((f) => ({ ...f, nom_complet: f.designation }));
        await ecrireFiches(page, table, fiches, { vider: true });
      }
      const statut = { dans: '[data-testid="recherche-globale-statut"]' };
      const ouvertures = [];
      const frappes = [];
      for (let tour = 0; tour < 4; tour += 1) {
        const attendre = await armerMesure(page, 'keydown', { ...statut, message: 'Tapez un nom' });
        // From the page itself: shortcuts do not fire while typing in a field.
        await page.evaluate(() => document.activeElement?.blur?.());
        await page.keyboard.press('Control+k');
        ouvertures.push(await attendre());
        const champ = page.getByRole('combobox', { name: 'Rechercher dans tous les modules' });
        await champ.fill('zx');
        await page.getByText('50000 résultats').waitFor();
        for (const [touche, total] of [
          ['a', 5_000],
          ['b', 500],
          ['c', 50],
          ['d', 5],
          ['Backspace', 50],
          ['Backspace', 500],
          ['Backspace', 5_000],
          ['Backspace', 50_000],
        ]) {
          const mesure = await armerMesure(page, 'keydown', { ...statut, message: `${total} résultats` });
          await champ.press(touche);
          frappes.push(await mesure());
        }
        await champ.press('Escape');
      }
      figures.global_search_open_50000 = Math.round(ouvertures[0]);
      figures.global_search_reopen_50000 = await serie('global_search_reopen_50000', ouvertures.slice(1));
      figures.global_search_keystroke_50000 = await serie('global_search_keystroke_50000', frappes);
      figures.global_search_keystroke_50000_worst = Math.round(Math.max(...frappes));
    }

    // The dashboard's "À faire" and a project's page with 10,000 records in each module, from the
    // click that navigates to the first frame painted with the figures. The dashboard reads the due
    // dates at its first visit and again only after a write; the project page reads only the records
    // naming its project (100 per module).
    if (voulu('dashboard_todo_10000', 'project_page_10000')) {
      for (const [table, fiches] of Object.entries(fichesParProjet(10_000))) {
        await ecrireFiches(page, table, fiches, { vider: true });
      }
      const accueils = [];
      const pagesProjet = [];
      // Between rounds, the Help screen: it reads no record, so no read of another screen is still
      // under way when the next one starts.
      const allerAide = async () => {
        await page.getByTestId('barre-laterale').getByTestId('nav-aide').click();
        await page.getByTestId('page-projet').waitFor({ state: 'detached' });
      };
      await allerAide();
      for (let tour = 0; tour < 6; tour += 1) {
        const accueil = await armerMesure(page, 'click', { dans: '[data-testid="a-faire-comptes"]', message: 'en retard' });
        await page.getByTestId('barre-laterale').getByTestId('nav-accueil').click();
        accueils.push(await accueil());
        const premier = page.getByTestId('projet-accueil-projets_vie-00000');
        await premier.waitFor();
        const pageProjet = await armerMesure(page, 'click', { dans: '[data-testid="total-budget"]', message: 'reste à payer' });
        await premier.click();
        pagesProjet.push(await pageProjet());
        await allerAide();
      }
      // The first visits read every due date and load the page's script: left out of the medians,
      // shown apart.
      console.error(`dashboard_todo_10000 first visit (ms): ${Math.round(accueils[0])}`);
      console.error(`project_page_10000 first visit (ms): ${Math.round(pagesProjet[0])}`);
      figures.dashboard_todo_10000 = await serie('dashboard_todo_10000', accueils.slice(1));
      figures.project_page_10000 = await serie('project_page_10000', pagesProjet.slice(1));
    }
  });
} finally {
  await hote.arreter();
}
nettoyer();
for (const nom of FIGURES) {
  if (figures[nom] !== undefined) console.log(`${nom}: ${figures[nom]} ms`);
}

// Helpers of the module screen's browser tests and benchmarks: opening a module, reading the
// listed rows, filling the form, writing many records straight into IndexedDB, and timing a
// user action inside the page until the screen it changes has painted.

const NOM_BASE = 'mirelo_com_mirelo_cap_solveo';

export async function ouvrirModule(page, moduleId) {
  await page.getByTestId('barre-laterale').getByTestId(`nav-module-${moduleId}`).click();
  await page.getByTestId('ecran-module').waitFor();
}

/** Waits until the information line holds `texte`; returns the whole line. */
export async function attendreMessage(page, texte) {
  const message = page.getByTestId('message-info-module');
  await message.filter({ hasText: texte }).waitFor();
  return (await message.innerText()).trim();
}

export const lignesTable = (page) => page.getByTestId('table-module').locator('tbody tr');

/** The record id carried by a listed row ("ligne-<id>"). */
export async function idDeLigne(ligne) {
  const testId = await ligne.getAttribute('data-testid');
  if (!testId?.startsWith('ligne-')) throw new Error(`not a record row: ${testId}`);
  return testId.slice('ligne-'.length);
}

/** The trimmed texts of the cells of every listed row, the checkbox and actions cells left out. */
export async function cellulesListees(page) {
  return page.getByTestId('table-module').evaluate((table) =>
    [...table.querySelectorAll('tbody tr')].map((tr) =>
      [...tr.querySelectorAll('td')].slice(1, -1).map((td) => td.innerText.trim()),
    ),
  );
}

/** Fills form fields by key: drop-downs by option label, other controls as typed text. */
export async function remplirFormulaire(page, valeurs) {
  const formulaire = page.getByTestId('formulaire-module');
  for (const [cle, valeur] of Object.entries(valeurs)) {
    const champ = formulaire.getByTestId(`champ-${cle}`);
    if ((await champ.evaluate((e) => e.tagName)) === 'SELECT') await champ.selectOption({ label: valeur });
    else await champ.fill(String(valeur));
  }
}

/** The path of a saved file, as the information line names it after "dans : ". */
export function cheminEnregistre(message) {
  const chemin = /dans : (.+)/.exec(message)?.[1];
  if (!chemin) throw new Error(`no saved path in: ${message}`);
  return chemin.trim();
}

// ------------------------------------------------------------------ records written in bulk

const DEBUT = Date.UTC(2026, 0, 1);

/**
 * `nombre` records of the budget module with the full envelope; record i carries in its
 * designation the token "zx" + the four decimal digits of i spelt a to j, so a search on a
 * prefix of that token lists 1,000, 100, 10 or 1 of them.
 */
export function fichesBudget(nombre, { prefixe = 'banc' } = {}) {
  const fiches = [];
  for (let i = 0; i < nombre; i += 1) {
    const jeton = `zx${String(i).padStart(4, '0').replace(/\d/g, (c) => 'abcdefghij'[c])}`;
    const horodatage = new Date(DEBUT + i * 60_000).toISOString();
    const quantite = 1 + (i % 50);
    const prix = 5_000 + (i % 97) * 1_000;
    const verse = (i % 3) * prix;
    fiches.push({
      numero_poste: `BUD-${prefixe}-${String(i).padStart(5, '0')}`,
      date_depense: `${String(1 + (i % 28)).padStart(2, '0')}/${String(1 + (i % 12)).padStart(2, '0')}/2026`,
      code_projet: 'PRJ-2026-001',
      designation: `Poste ${jeton} matériaux`,
      categorie_budget: 'Matériaux & Travaux',
      fournisseur: 'Quincaillerie Centrale Congo',
      quantite,
      prix_unitaire: prix,
      montant_total: quantite * prix,
      montant_verse: verse,
      reste_a_payer: Math.max(0, quantite * prix - verse),
      mode_reglement: 'Virement',
      statut: ['Payé', 'Acompte', 'Devis validé', 'À payer'][i % 4],
      observations: 'Livraison sur chantier, reçu archivé.',
      id: `${prefixe}-${String(i).padStart(5, '0')}`,
      cree_le: horodatage,
      modifie_le: horodatage,
      version_enregistrement: 1,
      op_uuid: `${prefixe}-op-${i}`,
      est_exemple: false,
      est_formation: false,
    });
  }
  return fiches;
}

/** Puts records into a store of the application's database, in one transaction; `vider` empties it first. */
export function ecrireFiches(page, table, fiches, { vider = false } = {}) {
  return page.evaluate(
    ({ nomBase, table, fiches, vider }) =>
      new Promise((fini, echec) => {
        const ouverture = indexedDB.open(nomBase);
        ouverture.onerror = () => echec(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const tx = base.transaction(table, 'readwrite');
          const store = tx.objectStore(table);
          if (vider) store.clear();
          for (const fiche of fiches) store.put(fiche);
          tx.oncomplete = () => {
            base.close();
            fini();
          };
          tx.onerror = tx.onabort = () => {
            base.close();
            echec(tx.error);
          };
        };
      }),
    { nomBase: NOM_BASE, table, fiches, vider },
  );
}

/** Every record of a store of the application's database. */
export function lireStore(page, store) {
  return page.evaluate(
    ({ nomBase, store }) =>
      new Promise((fini, echec) => {
        const ouverture = indexedDB.open(nomBase);
        ouverture.onerror = () => echec(ouverture.error);
        ouverture.onsuccess = () => {
          const lecture = ouverture.result.transaction(store).objectStore(store).getAll();
          lecture.onsuccess = () => {
            ouverture.result.close();
            fini(lecture.result);
          };
          lecture.onerror = () => echec(lecture.error);
        };
      }),
    { nomBase: NOM_BASE, store },
  );
}

/** Empties a store of the application's database. */
export const viderStore = (page, table) => ecrireFiches(page, table, [], { vider: true });

// ------------------------------------------------------------------ timing inside the page

/**
 * Arms a timer in the page: it starts at the first `evenement` (capture phase, so before the
 * application's own handlers) and stops at the first frame painted after the page reaches
 * `fin`: { lignes: n } (n records listed, their first rows drawn), { rangees: n } (n rows drawn in the
 * table) or { message: text } (the information line, or the element `dans` names, contains text). Returns a function that waits for the measure, in ms.
 */
export async function armerMesure(page, evenement, fin) {
  await page.evaluate(
    ({ evenement, fin }) => {
      window.__mesure = new Promise((fini) => {
        let debut;
        const atteinte = () => {
          if (fin.rangees !== undefined) {
            return document.querySelectorAll('[data-testid="table-module"] tbody tr').length === fin.rangees;
          }
          if (fin.lignes !== undefined) {
            // The list draws at most 200 rows at first, those that fill the window before the others
            // (`premieres`: those are enough); the header line gives the listed count.
            const table = document.querySelector('[data-testid="table-module"]');
            const entete = document.querySelector('[data-testid="ligne-entete-module"]');
            const rangees = table?.querySelectorAll('tbody tr') ?? [];
            const toutes = rangees.length === Math.min(fin.lignes, 200);
            const fenetreRemplie = () => rangees[rangees.length - 1].getBoundingClientRect().bottom >= innerHeight;
            return (
              table !== null &&
              (entete?.textContent.startsWith(`${fin.lignes} `) ?? false) &&
              (toutes || (fin.premieres === true && rangees.length > 0 && fenetreRemplie()))
            );
          }
          const message = document.querySelector(fin.dans ?? '[data-testid="message-info-module"]');
          return message?.textContent.includes(fin.message) ?? false;
        };
        const observateur = new MutationObserver(() => {
          if (debut === undefined || !atteinte()) return;
          observateur.disconnect();
          // The frame after the change is painted once the next task runs.
          requestAnimationFrame(() => setTimeout(() => fini(performance.now() - debut)));
        });
        document.addEventListener(
          evenement,
          () => {
            debut = performance.now();
            observateur.observe(document.body, { childList: true, subtree: true, characterData: true });
          },
          { capture: true, once: true },
        );
      });
    },
    { evenement, fin },
  );
  return async () => {
    let minuteur;
    const delai = new Promise((_, echec) => {
      minuteur = setTimeout(() => echec(new Error(`not reached within 120 s: ${JSON.stringify(fin)}`)), 120_000);
    });
    try {
      return await Promise.race([page.evaluate(() => window.__mesure), delai]);
    } finally {
      clearTimeout(minuteur);
    }
  };
}

export const mediane = (valeurs) => [...valeurs].sort((a, b) => a - b)[Math.floor(valeurs.length / 2)];

// Browser tests of the module documents on the budget module at the window's size: a listing and a
// record sheet exported as PDF files that pdfinfo accepts; the preview whose orientation change is
// remembered by the list tools; a column and a cell alignment seen on screen, in the preview and in
// the PDF (word positions read back by pdftotext -bbox); the main window printed without its bars and tools.
// Run: node e2e/documents.mjs [part of a test name]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { demarrerHote, executerAvecHote } from './banc.mjs';
import { avecNavigateurFrais, capturer, ouvrirTableauDeBord, violationsGraves } from './outils-coquille.mjs';
import { attendreMessage, cheminEnregistre, ecrireFiches, fichesBudget, ouvrirModule } from './outils-modules.mjs';

const MODULE = 'module3';
const TABLE = 'budget_depenses';
const hote = await demarrerHote();

const info = (chemin) => {
  const texte = execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
  return { taille: /Page size:\s+([\d.]+ x [\d.]+) pts/.exec(texte)?.[1], pages: Number(/Pages:\s+(\d+)/.exec(texte)?.[1]) };
};

/** Left and right edges of a word in a PDF's first page. */
function bords(chemin, mot) {
  const xml = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', chemin, '-'], { encoding: 'utf8' });
  const m = new RegExp(`xMin="([\\d.]+)" yMin="[\\d.]+" xMax="([\\d.]+)" yMax="[\\d.]+">${mot}</word>`).exec(xml);
  assert.ok(m, `word ${mot} in the PDF`);
  return [Number(m[1]), Number(m[2])];
}

// Three records whose amounts differ in width, so that left and right alignment part.
const fiches = fichesBudget(3, { prefixe: 'doc' }).map((f, i) => ({ ...f, montant_total: [123_456_789, 98_765_432, 31_313][i] }));

function avecBudget(fn, lignes = fiches) {
  return avecNavigateurFrais(async (contexte) => {
    const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1200, hauteur: 800 });
    await ecrireFiches(page, TABLE, lignes, { vider: true });
    await ouvrirModule(page, MODULE);
    await fn(page);
    assert.deepEqual(erreurs, [], 'page errors');
  });
}

const essais = [
  [
    'a listing and a record sheet exported as PDF files that pdfinfo accepts',
    () =>
      avecBudget(async (page) => {
        await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
        const bouton = page.getByTestId('bouton-pdf-selection');
        await bouton.click();
        const message = await attendreMessage(page, 'Paysage (A4 horizontal)');
        const liste = cheminEnregistre(message).replace(/ \(Paysage.*$/, '');
        assert.match(liste, /module3-landscape-\d+\.pdf$/);
        assert.ok(existsSync(liste), liste);
        assert.deepEqual(info(liste), { taille: '841.89 x 595.28', pages: 1 });
        assert.ok(page.workers().some((w) => /\/pdf\.worker-[^/]+\.js$/.test(w.url())), 'laid out in the PDF worker');
        assert.equal(await page.getByTestId('ouvrir-fichier').count(), 1, 'the file can be opened from the message');

        await page.getByTestId(`bouton-ouvrir-${fiches[0].id}`).click();
        await page.getByTestId('bouton-pdf-fiche').click();
        const fiche = cheminEnregistre(await attendreMessage(page, 'Portrait (A4 vertical)')).replace(/ \(Portrait.*$/, '');
        assert.match(fiche, /module3-portrait-\d+\.pdf$/);
        assert.deepEqual(info(fiche), { taille: '595.28 x 841.89', pages: 1 });
        const texte = execFileSync('pdftotext', ['-layout', fiche, '-'], { encoding: 'utf8' });
        assert.ok(texte.includes(`Réf. : ${fiches[0].numero_poste}`), texte);
      }),
  ],
  [
    'a listing of more than 200 records shows how far its PDF has got',
    () =>
      avecBudget(async (page) => {
        await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
        // Every text the status line takes, kept as it changes: the page-writing steps can last
        // less than a frame on a fast machine, too short for polling to see.
        await page.evaluate(() => {
          const vus = [];
          window.textesProgression = vus;
          new MutationObserver(() => {
            const texte = document.querySelector('[data-testid="progression-pdf"]')?.textContent;
            if (texte && texte !== vus.at(-1)) vus.push(texte);
          }).observe(document.body, { childList: true, subtree: true, characterData: true });
        });
        await page.getByTestId('bouton-pdf-selection').click();
        const progression = page.getByTestId('progression-pdf');
        await attendreMessage(page, 'Paysage (A4 horizontal)');
        await progression.waitFor({ state: 'detached' });
        const textes = await page.evaluate(() => window.textesProgression);
        assert.equal(textes[0], 'Génération du PDF… (201 enregistrements) — mise en page', textes.join('\n'));
        const pourcents = textes.slice(1).map((t) => /^Génération du PDF… \(201 enregistrements\) — (\d+) % $/.exec(t)?.[1]);
        assert.ok(pourcents.length > 0 && pourcents.every((p) => p !== undefined), textes.join('\n'));
        const nombres = pourcents.map(Number);
        assert.deepEqual(nombres, [...nombres].sort((a, b) => a - b), 'the share only grows');
      }, fichesBudget(201, { prefixe: 'long' })),
  ],
  [
    'the main window printed: only the list, on white',
    () =>
      avecBudget(async (page) => {
        await page.emulateMedia({ media: 'print' });
        for (const cache of ['entete', 'barre-laterale', 'outils-module']) {
          const caches = await page.getByTestId(cache).evaluateAll((es) => es.length > 0 && es.every((e) => e.getClientRects().length === 0));
          assert.ok(caches, cache);
        }
        assert.ok(await page.getByTestId('table-module').isVisible());
        assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 255, 255)');
      }),
  ],
  [
    'the preview: pages, zoom bounds, orientation changed inside it is remembered by the list tools, Escape closes',
    () =>
      avecBudget(async (page) => {
        assert.equal(await page.getByTestId('orientation-liste-landscape').getAttribute('aria-checked'), 'true');
        await page.getByTestId('bouton-apercu-liste').click();
        const dialogue = page.getByRole('dialog', { name: 'Visualiseur PDF A4 : État — Budget, devis et dépenses' });
        await dialogue.waitFor();
        assert.equal(await dialogue.getByTestId('doc-page').innerText(), 'Page 1 / 1');
        for (let i = 0; i < 20; i += 1) await dialogue.getByTestId('doc-zoom-plus').click();
        assert.equal(await dialogue.getByTestId('doc-zoom-pct').innerText(), '200 %');
        await dialogue.getByTestId('doc-zoom-page').click();
        const pct = Number.parseInt(await dialogue.getByTestId('doc-zoom-pct').innerText(), 10);
        assert.ok(pct <= 100 && pct >= 20, `page mode ${pct} %`);
        await dialogue.getByTestId('doc-orientation-portrait').click();
        await dialogue.getByText('Format : A4 Portrait').waitFor();
        await capturer(page, 'documents-apercu-portrait');
        await page.keyboard.press('Escape');
        await dialogue.waitFor({ state: 'detached' });
        assert.equal(await page.getByTestId('orientation-liste-portrait').getAttribute('aria-checked'), 'true');
        const memoire = await page.evaluate(() => JSON.parse(localStorage.getItem('mirelo-doc-orientation-v1')));
        assert.equal(memoire.liste, 'portrait');
      }),
  ],
  [
    'a column and a cell alignment: on screen, in the preview and in the PDF',
    () =>
      avecBudget(async (page) => {
        // A double click on a body cell turns the mode on with that cell as target.
        await page.getByTestId(`cellule-${fiches[1].id}-designation`).dblclick();
        const barre = page.getByTestId('barre-alignement-cellules');
        await barre.waitFor();
        await barre.getByTestId('align-h-center').click();
        // The amount column, whole, to the left.
        await page.getByTestId(`cellule-${fiches[0].id}-montant_total`).click();
        await barre.getByTestId('align-portee-colonne').click();
        await barre.getByTestId('align-h-left').click();
        assert.match(await page.getByTestId(`alignement-cellules-${MODULE}`).innerText(), /Alignement \(2\)/);
        const style = (id, cle) => page.getByTestId(`cellule-${id}-${cle}`).evaluate((td) => td.style.textAlign);
        assert.deepEqual(
          [await style(fiches[1].id, 'designation'), await style(fiches[0].id, 'designation'), await style(fiches[2].id, 'montant_total')],
          ['center', 'left', 'left'],
        );
        await capturer(page, 'documents-alignement');

        await page.getByTestId('bouton-apercu-liste').click();
        const table = page.getByTestId('feuille-table');
        const alignements = await table.evaluate((t) =>
          [...t.querySelectorAll('tbody tr')].slice(0, 3).map((tr) => [...tr.cells].map((td) => td.style.textAlign)),
        );
        const colonnes = await table.evaluate((t) => [...t.querySelectorAll('th')].map((th) => th.textContent));
        const designation = colonnes.indexOf('Poste ou achat');
        const montant = colonnes.indexOf('Coût total');
        // Rows are listed last modified first.
        assert.deepEqual(alignements.map((l) => l[designation]), ['left', 'center', 'left']);
        assert.deepEqual(alignements.map((l) => l[montant]), ['left', 'left', 'left']);

        await page.getByTestId('doc-enregistrer-pdf').click();
        const chemin = cheminEnregistre(await attendreMessage(page, 'module3-landscape')).replace(/ \(Paysage.*$/, '');
        const montants = ['123', '98', '31'].map((mot) => bords(chemin, mot));
        // Left-aligned amounts start at the same x; their right edges differ.
        assert.ok(Math.abs(montants[0][0] - montants[2][0]) < 0.5, JSON.stringify(montants));
        assert.ok(Math.abs(montants[0][1] - montants[2][1]) > 2, JSON.stringify(montants));
      }),
  ],
];

// The preview of a landscape listing with an 80-character word: the page scrolls by keyboard,
// every cell stays inside the sheet, no date or code breaks inside, the tools hold one row and,
// on the phone, the sheet takes the screen's width.
const motLong = 'ABCDEFGHIJ'.repeat(8);
for (const { largeur, hauteur } of [{ largeur: 1200, hauteur: 800 }, { largeur: 390, hauteur: 844 }]) {
  essais.push([
    `${largeur} px: the preview scrolls by keyboard, fits its width and breaks no date or code`,
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur, hauteur });
        const lignes = fichesBudget(12, { prefixe: 'ap' }).map((f, i) => (i === 0 ? { ...f, designation: motLong } : f));
        await ecrireFiches(page, TABLE, lignes, { vider: true });
        if (await page.getByTestId('barre-laterale').isVisible()) await ouvrirModule(page, MODULE);
        else await page.getByTestId('barre-inferieure').getByTestId(`nav-module-${MODULE}`).click();
        const apercu = page.getByTestId('bouton-apercu-liste');
        if (!(await apercu.isVisible())) await page.getByTestId('btn-outils-mobile').click();
        await apercu.click();
        const dialogue = page.getByRole('dialog', { name: 'Visualiseur PDF A4 : État — Budget, devis et dépenses' });
        await dialogue.waitFor();
        await dialogue.getByTestId('doc-orientation-landscape').click();
        await dialogue.getByText('Format : A4 Paysage').waitFor();

        // Zoomed in until the sheet is taller than its stage, then scrolled with the keyboard alone.
        const scene = page.getByRole('region', { name: 'Feuille A4 : État — Budget, devis et dépenses' });
        while (await scene.evaluate((e) => e.scrollHeight <= e.clientHeight)) await dialogue.getByTestId('doc-zoom-plus').click();
        await scene.focus();
        await page.keyboard.press('PageDown');
        await page.waitForFunction(() => document.querySelector('[data-testid="doc-scene"]').scrollTop > 0);
        await dialogue.getByTestId('doc-zoom-fit').click();

        const mesures = await page.evaluate(() => {
          const scene = document.querySelector('[data-testid="doc-scene"]');
          const feuille = document.querySelector('[data-testid="feuille-a4"]');
          const table = document.querySelector('[data-testid="feuille-table"]');
          const outils = document.querySelector('.mirelo-visualiseur-outils');
          const lignesDe = (td) => {
            const r = document.createRange();
            r.selectNodeContents(td);
            return new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size;
          };
          const cellules = [...table.querySelectorAll('tbody td')];
          const cassees = cellules
            .filter((td) => /^(\d\d\/\d\d\/\d{4}|BUD-[\w-]+|PRJ-[\w-]+)$/.test(td.textContent))
            .filter((td) => lignesDe(td) > 1)
            .map((td) => td.textContent);
          const controles = [...outils.querySelectorAll('button, [data-testid="doc-page"], [data-testid="doc-zoom-pct"]')].filter(
            (e) => e.getClientRects().length > 0,
          );
          const droite = outils.getBoundingClientRect().right;
          return {
            echelle: feuille.getBoundingClientRect().width / scene.clientWidth,
            tableDansFeuille: table.scrollWidth <= feuille.offsetWidth - 60,
            cassees,
            dates: cellules.filter((td) => /^\d\d\/\d\d\/\d{4}$/.test(td.textContent)).length,
            rangees: new Set(controles.map((e) => { const r = e.getBoundingClientRect(); return Math.round((r.top + r.height / 2) / 8); })).size,
            outilsDebordent: controles.some((e) => e.getBoundingClientRect().right > droite + 0.5),
          };
        });
        assert.ok(mesures.dates >= 10, JSON.stringify(mesures));
        assert.deepEqual(mesures.cassees, [], 'dates and codes broken inside their cell');
        assert.ok(mesures.tableDansFeuille, 'the table is wider than the sheet');
        assert.equal(mesures.rangees, 1, 'the tools take more than one row');
        assert.equal(mesures.outilsDebordent, false, 'the tools overflow their row');
        if (largeur < 640) assert.ok(mesures.echelle > 0.97 && mesures.echelle <= 1.001, `sheet at ${mesures.echelle} of the width`);
        await capturer(page, `documents-apercu-${largeur}`);
        assert.deepEqual(await violationsGraves(page), []);
        assert.deepEqual(erreurs, [], 'page errors');
      }),
  ]);
}

await executerAvecHote(hote, essais);

// Browser tests of the settings screen and what surrounds it: the identity form is a draft applied
// only once saved and guarded on leave; imported visuals are checked by their bytes and large ones
// scaled down in the page; a shared record summary goes to no preset number; the phone dashboard's
// badges; accessibility of the settings, the first set-up and the journal at two window sizes.
// The built UI is served by the test host (build folder from MIRELO_BUILD) to Debian's Chromium,
// each test on a fresh profile. Run: node e2e/parametres.mjs [part of a test name]
import assert from 'node:assert/strict';
import { demarrerHote, executerAvecHote } from './banc.mjs';
import {
  attendreTableauDeBord,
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
  TAILLES_BUREAU,
} from './outils-coquille.mjs';
import { attendreMessage, ecrireFiches, fichesBudget, ouvrirModule } from './outils-modules.mjs';

const MESSAGE_ENREGISTRE = 'Identité et préférences documentaires enregistrées.';

const hote = await demarrerHote();

const texte = async (locator) => (await locator.innerText()).trim();
const garde = (page) => page.getByRole('dialog', { name: 'Quitter le formulaire en cours' });
const versAccueil = (page) => page.getByTestId('barre-laterale').getByTestId('nav-accueil').click();

async function ouvrirParametres(page) {
  await page.getByRole('button', { name: 'Paramètres', exact: true }).click();
  await page.getByTestId('ecran-parametres').waitFor();
}

/** The identity stored under parametres "structure", read straight from IndexedDB. */
function structureStockee(page) {
  return page.evaluate(async () => {
    const attendre = (requete) =>
      new Promise((ok, ko) => {
        requete.onsuccess = () => ok(requete.result);
        requete.onerror = () => ko(requete.error);
      });
    const nom = (await indexedDB.databases()).find((b) => b.name?.startsWith('mirelo_')).name;
    const base = await attendre(indexedDB.open(nom));
    const entree = await attendre(base.transaction('parametres').objectStore('parametres').get('structure'));
    base.close();
    return entree?.valeur;
  });
}

/**
 * A PNG of random pixels, drawn by the page: too noisy to compress, so well above 1 MB. With
 * `transparente`, its left half is see-through, as a scanned stamp cut out of its paper.
 */
async function imageBruitee(page, largeur, hauteur, transparente) {
  const base64 = await page.evaluate(
    async ({ largeur, hauteur, transparente }) => {
      const canevas = document.createElement('canvas');
      canevas.width = largeur;
      canevas.height = hauteur;
      const contexte = canevas.getContext('2d');
      const image = contexte.createImageData(largeur, hauteur);
      let x = 2463534242;
      for (let i = 0; i < image.data.length; i += 4) {
        x ^= x << 13;
        x ^= x >>> 17;
        x ^= x << 5;
        image.data.set([x & 255, (x >>> 8) & 255, (x >>> 16) & 255], i);
        image.data[i + 3] = transparente && (i / 4) % largeur < largeur / 2 ? 0 : 255;
      }
      contexte.putImageData(image, 0, 0);
      const blob = await new Promise((fin) => canevas.toBlob(fin, 'image/png'));
      const octets = new Uint8Array(await blob.arrayBuffer());
      let binaire = '';
      for (let i = 0; i < octets.length; i += 32768) binaire += String.fromCharCode(...octets.subarray(i, i + 32768));
      return btoa(binaire);
    },
    { largeur, hauteur, transparente },
  );
  return Buffer.from(base64, 'base64');
}

/** Type and pixel size of a stored data: URL, decoded by the page. */
function decrireImage(page, dataUrl) {
  return page.evaluate(async (url) => {
    const [entete, contenu] = url.split(',');
    const octets = Uint8Array.from(atob(contenu), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([octets]));
    return { type: /^data:([^;]+);base64$/.exec(entete)?.[1], largeur: image.width, hauteur: image.height, octets: octets.length };
  }, dataUrl);
}

const importer = (page, bouton, fichier) => page.getByLabel(bouton).setInputFiles(fichier);

/** A small picture drawn by the page and encoded in `type` (PNG, JPEG, WebP). */
async function imageDessinee(page, type) {
  const base64 = await page.evaluate(async (type) => {
    const canevas = document.createElement('canvas');
    canevas.width = 40;
    canevas.height = 20;
    const contexte = canevas.getContext('2d');
    contexte.fillStyle = '#1d3f91';
    contexte.fillRect(0, 0, 40, 20);
    contexte.fillStyle = '#e8a808';
    contexte.fillRect(20, 0, 20, 20);
    const blob = await new Promise((fin) => canevas.toBlob(fin, type, 0.9));
    let binaire = '';
    for (const o of new Uint8Array(await blob.arrayBuffer())) binaire += String.fromCharCode(o);
    return btoa(binaire);
  }, type);
  return Buffer.from(base64, 'base64');
}
// A one-pixel GIF (canvases do not write GIF), and a PNG whose header is sound and body is not.
const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');
const PNG_CORROMPU = Buffer.concat([
  Buffer.from('89504e470d0a1a0a0000000d49484452000000280000001408060000', 'hex'),
  Buffer.from('ceci devait être une image compressée, ce ne sont que des octets'),
]);

const essais = TAILLES_BUREAU.flatMap(({ largeur, hauteur }) => [
  [
    `${largeur} px: the identity form is a draft until saved; leaving it unsaved asks first`,
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur, hauteur });
        await ouvrirParametres(page);
        const nom = page.getByTestId('param-nom-org');
        await nom.fill('Coopérative Nouvelle');
        await champ(page, 'Pays & devise').selectOption({ label: 'République démocratique du Congo (+243 — CDF)' });
        await page.getByTestId('identite-non-enregistree').waitFor();
        await capturer(page, `parametres-brouillon-${largeur}`);

        // The guard: staying keeps the draft; leaving drops it and nothing has changed anywhere.
        await versAccueil(page);
        await garde(page).getByRole('button', { name: 'Continuer la saisie' }).click();
        await garde(page).waitFor({ state: 'detached' });
        assert.equal(await nom.inputValue(), 'Coopérative Nouvelle');
        await versAccueil(page);
        await garde(page).getByRole('button', { name: 'Quitter sans enregistrer' }).click();
        await attendreTableauDeBord(page);
        assert.equal(await texte(titreTableauDeBord(page)), `Tableau de bord — ${PROPRIETAIRE.nomOrganisme}`);
        await page.getByText('République du Congo · FCFA').waitFor();
        assert.equal((await structureStockee(page)).nomOrganisme, PROPRIETAIRE.nomOrganisme);

        // Saved: the dashboard follows at once, and after a reload.
        await ouvrirParametres(page);
        assert.equal(await nom.inputValue(), PROPRIETAIRE.nomOrganisme, 'the dropped draft came back');
        await nom.fill('Coopérative Nouvelle');
        await page.getByTestId('btn-sauver-structure').click();
        await page.getByTestId('message-parametres').getByText(MESSAGE_ENREGISTRE).waitFor();
        assert.equal(await page.getByTestId('identite-non-enregistree').count(), 0);
        await versAccueil(page);
        await attendreTableauDeBord(page);
        assert.equal(await garde(page).count(), 0);
        for (const moment of ['after the save', 'after a reload']) {
          if (moment === 'after a reload') {
            await page.reload();
            await attendreTableauDeBord(page);
          }
          assert.equal(await texte(titreTableauDeBord(page)), 'Tableau de bord — Coopérative Nouvelle', moment);
        }
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    `${largeur} px: a text file named .png is refused; large images are stored scaled to 1,024 px`,
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur, hauteur });
        await ouvrirParametres(page);
        const message = page.getByTestId('message-parametres');

        await importer(page, 'Importer mon logo', {
          name: 'logo.png',
          mimeType: 'image/png',
          buffer: Buffer.from('Ceci est un texte, pas une image.\n'),
        });
        await message.getByText("Ce fichier n'est pas une image : choisissez un fichier PNG, JPEG ou WebP.").waitFor();
        assert.equal(await page.getByRole('img', { name: 'Aperçu logo' }).count(), 0);
        assert.equal((await structureStockee(page)).logoDataUrl, undefined);

        // An opaque photo becomes a JPEG; a stamp with see-through parts stays a PNG.
        const cas = [
          ['Importer mon logo', 'logoDataUrl', 'afficherLogo', 'Aperçu logo', [1600, 1200, false], ['image/jpeg', 1024, 768]],
          ['Importer mon cachet', 'cachetDataUrl', 'apposerCachet', 'Aperçu cachet', [800, 1600, true], ['image/png', 512, 1024]],
        ];
        for (const [bouton, champImage, drapeau, apercu, [l, h, transparente], attendu] of cas) {
          const buffer = await imageBruitee(page, l, h, transparente);
          assert.ok(buffer.length > 1024 * 1024, `${bouton}: fixture of ${buffer.length} bytes`);
          await importer(page, bouton, { name: 'scan.png', mimeType: 'image/png', buffer });
          const debut = performance.now();
          await page.getByRole('img', { name: apercu }).waitFor();
          const duree = Math.round(performance.now() - debut);
          const stockee = await structureStockee(page);
          assert.equal(stockee[drapeau], true, drapeau);
          const image = await decrireImage(page, stockee[champImage]);
          assert.deepEqual([image.type, image.largeur, image.hauteur], attendu, bouton);
          console.error(`     ${bouton}: ${buffer.length} bytes imported, ${image.octets} bytes stored, shown after ${duree} ms`);
        }
        await capturer(page, `parametres-visuels-${largeur}`);
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    `${largeur} px: accessibility of the set-up, the settings and the journal; one logo in the header`,
    () =>
      avecNavigateurFrais(async (contexte) => {
        const constats = [];
        const scanner = async (page, vue) => constats.push(...(await violationsGraves(page)).map((v) => `${vue}: ${v}`));
        const { page, erreurs } = await ouvrirApplication(contexte, hote.url, { largeur, hauteur });
        await boutonCreerCompte(page).waitFor();
        await champ(page, 'Code PIN personnel').fill(PROPRIETAIRE.pin);
        await champ(page, 'Confirmer le code PIN').fill('000000');
        await boutonCreerCompte(page).click();
        await page.getByText('Les deux PIN ne correspondent pas.', { exact: true }).waitFor();
        await page.getByText('un PIN oublié ne peut pas être récupéré', { exact: false }).waitFor();
        await capturer(page, `parametres-initialisation-${largeur}`);
        await scanner(page, 'set-up, step 1');
        await champ(page, 'Confirmer le code PIN').fill(PROPRIETAIRE.pin);
        await page.getByRole('button', { name: 'Configurer ma structure' }).click();
        await scanner(page, 'set-up, step 2');
        await boutonCreerCompte(page).click();
        await attendreTableauDeBord(page);
        assert.equal(await page.getByTestId('entete').locator('img').count(), 1, 'logos in the header');

        await ouvrirParametres(page);
        const nomStocke = await page.getByTestId('param-nom-org').inputValue();
        await page.getByTestId('param-nom-org').fill('');
        await page.getByTestId('btn-sauver-structure').click();
        await page.getByTestId('message-parametres').getByText("Le nom de l'entreprise est obligatoire.").waitFor();
        await page.getByTestId('identite-non-enregistree').waitFor();
        await capturer(page, `parametres-nom-obligatoire-${largeur}`);
        await scanner(page, 'settings');
        // Typed back as stored: nothing is unsaved, the journal opens without the guard.
        await page.getByTestId('param-nom-org').fill(nomStocke);

        await page.getByTestId('barre-laterale').getByTestId('nav-journal').click();
        await page.getByTestId('table-journal').getByText("Création de l'appareil maître").waitFor();
        await page.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }).click();
        await page.getByTestId('message-journal').waitFor();
        await capturer(page, `parametres-journal-${largeur}`);
        await scanner(page, 'journal');
        assert.deepEqual(constats, []);
        assert.deepEqual(erreurs, []);
      }),
  ],
]).concat([
  [
    'WhatsApp: a record summary opens the click-to-chat link without a recipient',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, TAILLES_BUREAU[0]);
        // The link command is answered here: the host would hand the link to the desktop's browser.
        const liens = [];
        await page.route('**/__hote/invoke', async (route) => {
          const { cmd, args } = route.request().postDataJSON();
          if (cmd !== 'ouvrir_url_externe') return route.continue();
          liens.push(args.url);
          return route.fulfill({ json: { ok: true, valeur: null } });
        });
        await chargerExemples(page);
        await ouvrirModule(page, 'module3');
        await page.locator('[data-testid^="bouton-ouvrir-"]').first().click();
        await page.getByTestId('bouton-whatsapp-fiche').click();
        await page.getByTestId('message-info-module').getByText('WhatsApp ouvert avec le récapitulatif de la fiche.').waitFor();
        assert.equal(liens.length, 1);
        assert.match(liens[0], /^https:\/\/wa\.me\/\?text=/);
        const resume = decodeURIComponent(liens[0].slice('https://wa.me/?text='.length));
        assert.match(resume, new RegExp(`^\\*${PROPRIETAIRE.nomOrganisme} — `));
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    'phone dashboard: the counter badges never overlap the module names',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 360, hauteur: 740 });
        await chargerExemples(page);
        const chevauchements = await page.locator('[data-testid^="acces-module-"]').evaluateAll((boutons) =>
          boutons.flatMap((bouton) => {
            const nom = bouton.querySelector('.mirelo-acces-module-nom').getBoundingClientRect();
            const badge = bouton.querySelector('.mirelo-badge').getBoundingClientRect();
            const cadre = bouton.getBoundingClientRect();
            const croise = nom.right > badge.left && badge.right > nom.left && nom.bottom > badge.top && badge.bottom > nom.top;
            const deborde = badge.right > cadre.right + 0.5 || nom.right > cadre.right + 0.5;
            // A name wider than its box runs under whatever follows it.
            const { scrollWidth, clientWidth } = bouton.querySelector('.mirelo-acces-module-nom');
            const coupe = scrollWidth > clientWidth;
            return croise || deborde || coupe ? [`${bouton.dataset.testid}: ${bouton.innerText.replace(/\s+/g, ' ')}`] : [];
          }),
        );
        await capturer(page, 'parametres-tableau-telephone');
        assert.deepEqual(chevauchements, []);
        assert.deepEqual(erreurs, []);
      }),
  ],
]);

essais.push([
  'visuals: PNG, JPEG, WebP and GIF are decoded and stored as PNG or JPEG; a corrupt PNG and a text are refused; "Retirer"; a stored visual the PDF cannot read is left out',
  () =>
    avecNavigateurFrais(async (contexte) => {
      const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1200, hauteur: 800 });
      await ouvrirParametres(page);
      const message = page.getByTestId('message-parametres');
      const cas = [
        ['PNG', { name: 'logo.png', mimeType: 'image/png', buffer: await imageDessinee(page, 'image/png') }, 'image/png'],
        ['JPEG', { name: 'logo.jpg', mimeType: 'image/jpeg', buffer: await imageDessinee(page, 'image/jpeg') }, 'image/jpeg'],
        ['WebP', { name: 'logo.webp', mimeType: 'image/webp', buffer: await imageDessinee(page, 'image/webp') }, 'image/png'],
        ['GIF', { name: 'logo.gif', mimeType: 'image/gif', buffer: GIF }, 'image/png'],
        ['corrupt PNG', { name: 'logo.png', mimeType: 'image/png', buffer: PNG_CORROMPU }, 'Impossible de charger ce fichier image.'],
        ['text named .png', { name: 'logo.png', mimeType: 'image/png', buffer: Buffer.from('Bonjour\n') }, "Ce fichier n'est pas une image : choisissez un fichier PNG, JPEG ou WebP."],
      ];
      let precedent;
      for (const [nom, fichier, attendu] of cas) {
        await importer(page, 'Importer mon logo', fichier);
        if (attendu.startsWith('image/')) {
          let stockee;
          for (let i = 0; i < 100 && (stockee = (await structureStockee(page))?.logoDataUrl) === precedent; i += 1) {
            await page.waitForTimeout(50);
          }
          await message.getByText('Visuel importé et activé pour vos documents A4.').waitFor();
          assert.equal((await decrireImage(page, stockee)).type, attendu, nom);
          precedent = stockee;
        } else {
          await message.getByText(attendu).waitFor();
          assert.equal((await structureStockee(page)).logoDataUrl, precedent, `${nom}: the identity is unchanged`);
        }
      }

      await page.getByRole('button', { name: 'Retirer le logo' }).click();
      await message.getByText('Visuel retiré : vos documents A4 ne le montrent plus.').waitFor();
      assert.equal(await page.getByRole('img', { name: 'Aperçu logo' }).count(), 0);
      const sansLogo = await structureStockee(page);
      assert.equal(sansLogo.logoDataUrl, undefined);
      assert.equal(sansLogo.afficherLogo, false);

      // An identity stored before visuals were decoded may hold a WebP logo: the listing's PDF is
      // still saved, without the logo, and the status line says so.
      const webp = (await imageDessinee(page, 'image/webp')).toString('base64');
      await page.evaluate(async (logo) => {
        const attendre = (r) => new Promise((ok, ko) => ((r.onsuccess = () => ok(r.result)), (r.onerror = () => ko(r.error))));
        const nom = (await indexedDB.databases()).find((b) => b.name?.startsWith('mirelo_')).name;
        const base = await attendre(indexedDB.open(nom));
        const magasin = base.transaction('parametres', 'readwrite').objectStore('parametres');
        const entree = await attendre(magasin.get('structure'));
        await attendre(magasin.put({ ...entree, valeur: { ...entree.valeur, afficherLogo: true, logoDataUrl: logo } }));
        base.close();
      }, `data:image/webp;base64,${webp}`);
      await page.reload();
      await attendreTableauDeBord(page);
      await ecrireFiches(page, 'budget_depenses', fichesBudget(2, { prefixe: 'visuel' }), { vider: true });
      await ouvrirModule(page, 'module3');
      await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
      await page.getByTestId('bouton-pdf-selection').click();
      const texteMessage = await attendreMessage(page, 'Document créé sans le logo');
      assert.match(texteMessage, /\.pdf \(Paysage \(A4 horizontal\)\) Document créé sans le logo : image illisible pour le PDF/);
      assert.deepEqual(erreurs, []);
    }),
]);

await executerAvecHote(hote, essais);

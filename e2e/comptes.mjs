// Browser tests of the owner's accounts and of the organisation identity: the first set-up, the
// PIN lock at restart and by hand, the checks of the lock screen, where the PIN may (not) be kept,
// and the settings screen's country and stored identity.
// The built UI is served by the test host (build folder from MIRELO_BUILD) to Debian's
// Chromium, each test on a fresh profile. Run: node e2e/comptes.mjs [part of a test name]
import assert from 'node:assert/strict';
import { pbkdf2Sync } from 'node:crypto';
import { demarrerHote, dossierFrais, executerAvecHote, lancerChromium } from './banc.mjs';
import {
  attendreTableauDeBord,
  avecNavigateurFrais,
  boutonCreerCompte,
  boutonDeverrouiller,
  capturer,
  champ,
  chargerExemples,
  ouvrirApplication,
  ouvrirTableauDeBord,
  PROPRIETAIRE,
  remplirDeverrouillage,
  remplirInitialisation,
  titreTableauDeBord,
  violationsGraves,
} from './outils-coquille.mjs';
import { cellulesListees, ecrireFiches, lignesTable, ouvrirModule } from './outils-modules.mjs';

const NOM_APPLICATION = 'MIRELO Cap Solveo';
const CLE_SESSION = 'mirelo-session-uid';
const CLE_BROUILLON = 'mirelo-assistant-draft-v1';
const RAISON_DEMARRAGE = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';
const PIN_INCORRECT = 'Code PIN incorrect. Veuillez réessayer.';
// A 1×1 PNG, as an imported image is stored.
const IMAGE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

const hote = await demarrerHote();

const texte = async (locator) => (await locator.innerText()).trim();
const session = (page) => page.evaluate((cle) => sessionStorage.getItem(cle), CLE_SESSION);

/** Every record of every store of the application's database, by store name. */
function lireBase(page) {
  return page.evaluate(async () => {
    const attendre = (requete) =>
      new Promise((ok, ko) => {
        requete.onsuccess = () => ok(requete.result);
        requete.onerror = () => ko(requete.error);
      });
    const nom = (await indexedDB.databases()).find((b) => b.name?.startsWith('mirelo_')).name;
    const base = await attendre(indexedDB.open(nom));
    const contenu = {};
    for (const store of base.objectStoreNames) {
      contenu[store] = await attendre(base.transaction(store).objectStore(store).getAll());
    }
    base.close();
    return contenu;
  });
}

const structureStockee = async (page) => (await lireBase(page)).parametres.find((p) => p.cle === 'structure')?.valeur;

// The lock screen's checks, in their order; only a wrong PIN empties the PIN field.
const REFUS_DEVERROUILLAGE = [
  ['  ', PROPRIETAIRE.pin, 'Sélectionnez ou saisissez votre identifiant.', false],
  ['Mireille.K', '73941', 'Saisissez votre code PIN personnel à 6 chiffres.', false],
  ['mireille', PROPRIETAIRE.pin, 'Identifiant introuvable sur cet appareil.', false],
  ['Mireille.K', '111111', PIN_INCORRECT, true],
];

const essais = [
  [
    'set-up: shown whatever the tab session holds, with its defaults, checks and a draft that never holds the PIN',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirApplication(contexte, hote.url);
        await boutonCreerCompte(page).waitFor();
        // No account: a session key left in the tab changes nothing.
        await page.evaluate((cle) => sessionStorage.setItem(cle, 'f3c1c0de-0000-4000-8000-000000000000'), CLE_SESSION);
        await page.reload();
        const ecran = page.getByTestId('ecran-assistant');
        await ecran.getByRole('heading', { name: NOM_APPLICATION }).waitFor();
        await ecran.getByText("Initialisation de l'appareil maître", { exact: true }).waitFor();
        assert.equal(await champ(page, 'Identifiant du Propriétaire').inputValue(), 'proprietaire');
        const pays = champ(page, 'Pays et devise');
        assert.equal(await pays.locator('option').count(), 13);
        assert.equal(await pays.locator('option:checked').innerText(), 'République du Congo (+242 — FCFA)');

        // Letters are dropped while typing, and at most six digits are kept.
        const pin = champ(page, 'Code PIN personnel');
        assert.equal(await pin.getAttribute('type'), 'password');
        await pin.pressSequentially('7a3b9-4188');
        assert.equal(await pin.inputValue(), '739418');

        for (const [identifiant, pinSaisi, confirmation, message] of [
          ['   ', '739418', '739418', "L'identifiant Propriétaire est obligatoire."],
          ['Mireille.K', '73941', '73941', 'Le code PIN doit comporter exactement 6 chiffres.'],
          ['Mireille.K', '739418', '739481', 'Les deux PIN ne correspondent pas.'],
        ]) {
          await champ(page, 'Identifiant du Propriétaire').fill(identifiant);
          await champ(page, 'Code PIN personnel').fill(pinSaisi);
          await champ(page, 'Confirmer le code PIN').fill(confirmation);
          await boutonCreerCompte(page).click();
          await ecran.getByText(message, { exact: true }).waitFor();
        }
        assert.equal((await lireBase(page)).comptes.length, 0, 'an account was created');

        // Step 2 holds the organisation, with its defaults; every field but the PIN is a draft.
        await champ(page, 'Code PIN personnel').fill(PROPRIETAIRE.pin);
        await champ(page, 'Confirmer le code PIN').fill(PROPRIETAIRE.pin);
        await page.getByRole('button', { name: 'Configurer ma structure' }).click();
        assert.equal(await champ(page, 'Ville de signature').inputValue(), 'Brazzaville');
        assert.equal(await champ(page, 'Fonction du signataire').inputValue(), 'Le Directeur');
        assert.equal(await champ(page, 'Nom de votre structure').inputValue(), '');
        await champ(page, 'Nom de votre structure').fill('Atelier Brouillon');
        // Each step-2 field is drawn in place of a step-1 field: none may keep that field's limits.
        await champ(page, 'Ville de signature').fill('Pointe-Noire');
        assert.equal(await champ(page, 'Ville de signature').inputValue(), 'Pointe-Noire', 'typing a city');
        assert.deepEqual(JSON.parse(await page.evaluate((cle) => localStorage.getItem(cle), CLE_BROUILLON)), {
          etape: 2,
          identifiant: 'Mireille.K',
          nomOrganisme: 'Atelier Brouillon',
          paysCode: 'CG',
          villeSignature: 'Pointe-Noire',
          signataireNom: '',
          signataireFonction: 'Le Directeur',
        });
        await page.reload();
        assert.equal(await champ(page, 'Nom de votre structure').inputValue(), 'Atelier Brouillon');
        await page.getByRole('button', { name: 'Précédent' }).click();
        assert.equal(await champ(page, 'Identifiant du Propriétaire').inputValue(), 'Mireille.K');
        assert.equal(await champ(page, 'Code PIN personnel').inputValue(), '', 'the PIN came back');
        assert.equal(await champ(page, 'Confirmer le code PIN').inputValue(), '', 'the PIN came back');
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    'set-up done: the dashboard of the new organisation, the owner and identity stored, the PIN nowhere',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirApplication(contexte, hote.url);
        await boutonCreerCompte(page).waitFor();
        await remplirInitialisation(page, { ...PROPRIETAIRE, identifiant: '  Mireille.K ' });
        await attendreTableauDeBord(page);
        assert.equal(await texte(titreTableauDeBord(page)), `Tableau de bord — ${PROPRIETAIRE.nomOrganisme}`);
        await page.getByText(PROPRIETAIRE.signataireNom, { exact: true }).waitFor();
        await page.getByText('(Propriétaire)').waitFor();

        const base = await lireBase(page);
        assert.equal(base.comptes.length, 1);
        const [compte] = base.comptes;
        assert.equal(compte.identifiant, 'Mireille.K', 'trimmed, case kept');
        assert.equal(compte.nom_affiche, 'Mireille.K');
        assert.equal(compte.nom_complet, PROPRIETAIRE.signataireNom);
        assert.equal(compte.role, 'proprietaire');
        assert.equal(compte.actif, true);
        assert.match(compte.sel_hex, /^[0-9a-f]{32}$/);
        // Node's own PBKDF2 judges the digest.
        const attendu = pbkdf2Sync(PROPRIETAIRE.pin, Buffer.from(compte.sel_hex, 'hex'), 600_000, 32, 'sha256');
        assert.equal(compte.pin_hash_hex, attendu.toString('hex'));
        assert.deepEqual(await structureStockee(page), {
          nomOrganisme: PROPRIETAIRE.nomOrganisme,
          niveaux: [],
          paysCode: 'CG',
          devise: 'FCFA',
          mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
          villeSignature: PROPRIETAIRE.villeSignature,
          signataireTitre: '',
          signataireNom: PROPRIETAIRE.signataireNom,
          signataireFonction: PROPRIETAIRE.signataireFonction,
          afficherLogo: false,
          apposerSignature: false,
          apposerCachet: false,
        });
        const initialisation = base.journal.filter((e) => e.action === 'INITIALISATION');
        assert.deepEqual(
          initialisation.map((e) => [e.utilisateur, e.cible, e.details]),
          [['Mireille.K', 'appareil_maitre', PROPRIETAIRE.nomOrganisme]],
        );

        assert.equal(await session(page), compte.id);
        const stockages = await page.evaluate(() =>
          [localStorage, sessionStorage].map((s) => Object.fromEntries(Object.entries(s))),
        );
        assert.equal(stockages[0][CLE_BROUILLON], undefined, 'the draft outlived the set-up');
        const fuites = [];
        for (const [lieu, contenu] of [...Object.entries(base), ['localStorage', stockages[0]], ['sessionStorage', stockages[1]]]) {
          if (JSON.stringify(contenu).includes(PROPRIETAIRE.pin)) fuites.push(lieu);
        }
        assert.deepEqual(fuites, [], 'the PIN is kept in clear');
        await capturer(page, 'comptes-tableau-apres-initialisation');
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    'restart: a reload stays unlocked, a new browser asks for the PIN; refusals in order; another case unlocks',
    async () => {
      const profil = dossierFrais('chromium');
      let contexte = await lancerChromium(profil);
      try {
        const { page } = await ouvrirApplication(contexte, hote.url);
        await boutonCreerCompte(page).waitFor();
        await remplirInitialisation(page, { ...PROPRIETAIRE, identifiant: 'Mireille.K' });
        await attendreTableauDeBord(page);
        const id = await session(page);
        await page.reload();
        await attendreTableauDeBord(page);
        assert.equal(await boutonDeverrouiller(page).count(), 0);
        assert.equal(await session(page), id);
      } finally {
        await contexte.close();
      }

      contexte = await lancerChromium(profil);
      try {
        const { page, erreurs } = await ouvrirApplication(contexte, hote.url);
        const ecran = page.getByTestId('ecran-verrouillage');
        await boutonDeverrouiller(page).waitFor();
        await ecran.getByRole('heading', { name: NOM_APPLICATION }).waitFor();
        await ecran.getByText(RAISON_DEMARRAGE, { exact: true }).waitFor();
        assert.equal(await titreTableauDeBord(page).count(), 0, 'the dashboard shows behind the lock');
        assert.equal(await champ(page, 'Compte').inputValue(), 'Mireille.K');
        const pin = champ(page, 'Code PIN');
        assert.equal(await pin.getAttribute('placeholder'), '••••••');
        await ecran.getByText('Saisissez vos 6 chiffres', { exact: true }).waitFor();
        await pin.fill('123');
        await ecran.getByText('3 / 6 chiffres saisis', { exact: true }).waitFor();
        await pin.fill('123456');
        await ecran.getByText('PIN complet — prêt à déverrouiller', { exact: true }).waitFor();

        for (const [identifiant, pinSaisi, message, vide] of REFUS_DEVERROUILLAGE) {
          await remplirDeverrouillage(page, { identifiant, pin: pinSaisi });
          await ecran.getByText(message, { exact: true }).waitFor();
          assert.equal(await pin.inputValue(), vide ? '' : pinSaisi, `${message}: PIN field`);
        }
        await capturer(page, 'comptes-verrouillage-pin-incorrect');
        // Editing a field clears the message.
        await pin.fill('7');
        assert.equal(await ecran.getByText(PIN_INCORRECT).count(), 0);
        assert.equal(await session(page), null);

        await remplirDeverrouillage(page, { identifiant: 'mireille.k', pin: PROPRIETAIRE.pin });
        await attendreTableauDeBord(page);
        assert.equal(await session(page), (await lireBase(page)).comptes[0].id);
        assert.deepEqual(erreurs, []);
      } finally {
        await contexte.close();
      }
    },
  ],
  [
    'lock by hand from a module: the session key goes, a reload stays locked, unlocking opens the dashboard',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280 });
        await ouvrirModule(page, 'module3');
        const verrouiller = page.getByRole('button', { name: 'Verrouiller la session' });
        assert.equal(await verrouiller.getAttribute('title'), `Verrouiller (${PROPRIETAIRE.identifiant})`);
        await verrouiller.click();
        const ecran = page.getByTestId('ecran-verrouillage');
        await ecran.getByText('Session verrouillée manuellement.', { exact: true }).waitFor();
        assert.equal(await page.getByTestId('ecran-module').count(), 0, 'the module shows behind the lock');
        assert.equal(await session(page), null);
        await page.reload();
        await ecran.getByText(RAISON_DEMARRAGE, { exact: true }).waitFor();
        await remplirDeverrouillage(page);
        await attendreTableauDeBord(page);
        assert.equal(await page.getByTestId('ecran-module').count(), 0);
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    'settings: the DR Congo rewrites the mentions; once saved, amounts of a module end in CDF, after a reload too',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280 });
        await chargerExemples(page);
        await page.getByRole('button', { name: 'Paramètres', exact: true }).click();
        const ecran = page.getByTestId('ecran-parametres');
        await ecran.waitFor();
        assert.equal(await ecran.getByTestId('param-nom-org').inputValue(), PROPRIETAIRE.nomOrganisme);
        const mentions = champ(page, 'Mentions en-tête A4');
        await mentions.fill('Mentions tapées à la main');
        await champ(page, 'Pays & devise').selectOption({ label: 'République démocratique du Congo (+243 — CDF)' });
        assert.equal(await mentions.inputValue(), 'République démocratique du Congo\nDevise : CDF (CDF)');
        await page.getByTestId('btn-sauver-structure').click();
        // The examples hold amounts: the relabelling is asked for first.
        const question = page.getByRole('dialog', { name: 'Changer de devise' });
        assert.match(
          (await question.getByTestId('texte-changement-devise').innerText()).trim(),
          /^Les montants enregistrés \(\d+ fiches\) ne seront pas convertis : [\d ]+ FCFA deviendra [\d ]+ CDF\.$/,
        );
        await question.getByRole('button', { name: 'Changer quand même' }).click();
        await page
          .getByTestId('message-parametres')
          .getByText('Identité et préférences documentaires enregistrées.')
          .waitFor();
        const stockee = await structureStockee(page);
        assert.deepEqual(
          [stockee.paysCode, stockee.devise, stockee.mentionsDroite],
          ['CD', 'CDF', 'République démocratique du Congo\nDevise : CDF (CDF)'],
        );

        const montantsBudget = async () => {
          await ouvrirModule(page, 'module3');
          await lignesTable(page).first().waitFor();
          return (await cellulesListees(page)).flatMap((c) => [c[4], c[5]]);
        };
        for (const moment of ['after the save', 'after a reload']) {
          if (moment === 'after a reload') await page.reload();
          else await page.getByTestId('barre-laterale').getByTestId('nav-accueil').click();
          await attendreTableauDeBord(page);
          await page.getByText('République démocratique du Congo · CDF').waitFor();
          const montants = await montantsBudget();
          assert.equal(montants.length, 6, moment);
          for (const m of montants) assert.match(m, /^\d[\d\s]*\sCDF$/u, `${moment}: ${m}`);
        }
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    'settings: a stored identity missing fields reads back over the defaults, "Apposer mon cachet" unticked',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280 });
        // As an older version may have stored it: no apposerCachet, no villeSignature, no afficherLogo.
        await ecrireFiches(page, 'parametres', [
          {
            cle: 'structure',
            valeur: {
              nomOrganisme: 'Ancienne Structure',
              paysCode: 'SN',
              devise: 'FCFA',
              mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)',
              apposerSignature: true,
              signatureDataUrl: IMAGE,
            },
          },
        ]);
        await page.reload();
        await attendreTableauDeBord(page);
        assert.equal(await texte(titreTableauDeBord(page)), 'Tableau de bord — Ancienne Structure');
        await page.getByRole('button', { name: 'Paramètres', exact: true }).click();
        await page.getByTestId('ecran-parametres').waitFor();
        const coche = (nom) => page.getByRole('checkbox', { name: nom }).isChecked();
        assert.equal(await coche('Apposer mon cachet'), false);
        assert.equal(await coche('Afficher mon logo sur les PDF'), false);
        assert.equal(await coche('Apposer ma signature'), true);
        assert.equal(await champ(page, 'Ville signature').inputValue(), 'Brazzaville');

        // Saved back whole: the missing fields are stored with their defaults, real booleans.
        await page.getByTestId('btn-sauver-structure').click();
        await page.getByTestId('message-parametres').waitFor();
        const stockee = await structureStockee(page);
        assert.equal(stockee.apposerCachet, false);
        assert.equal(stockee.afficherLogo, false);
        assert.equal(stockee.villeSignature, 'Brazzaville');
        assert.deepEqual([stockee.apposerSignature, stockee.signatureDataUrl], [true, IMAGE]);
        assert.deepEqual(erreurs, []);
      }),
  ],
  [
    'accessibility: the set-up (both steps, with a message) and the lock screen have no serious or critical violation',
    async () => {
      const profil = dossierFrais('chromium');
      const constats = [];
      const scanner = async (page, vue) => constats.push(...(await violationsGraves(page)).map((v) => `${vue}: ${v}`));
      let contexte = await lancerChromium(profil);
      try {
        const { page } = await ouvrirApplication(contexte, hote.url);
        await boutonCreerCompte(page).click();
        await page.getByText('Le code PIN doit comporter exactement 6 chiffres.').waitFor();
        await scanner(page, 'set-up, step 1');
        await champ(page, 'Code PIN personnel').fill(PROPRIETAIRE.pin);
        await champ(page, 'Confirmer le code PIN').fill(PROPRIETAIRE.pin);
        await page.getByRole('button', { name: 'Configurer ma structure' }).click();
        await scanner(page, 'set-up, step 2');
        await boutonCreerCompte(page).click();
        await attendreTableauDeBord(page);
      } finally {
        await contexte.close();
      }
      contexte = await lancerChromium(profil);
      try {
        const { page } = await ouvrirApplication(contexte, hote.url);
        await remplirDeverrouillage(page, { identifiant: PROPRIETAIRE.identifiant, pin: '000000' });
        await page.getByText(PIN_INCORRECT).waitFor();
        await scanner(page, 'lock screen');
      } finally {
        await contexte.close();
      }
      assert.deepEqual(constats, []);
    },
  ],
  [
    "the host's PBKDF2 (which derives the PINs) and the page's Web Crypto give node's digests",
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page } = await ouvrirApplication(contexte, hote.url);
        // Keys of 64 and 65 bytes straddle HMAC's block size (the longer one is hashed first).
        const cas = [
          { secret: PROPRIETAIRE.pin, selHex: '00112233445566778899aabbccddeeff', iterations: 600_000 },
          { secret: 'Mot de passe é|ñ 😀', selHex: 'FFEE', iterations: 1000 },
          { secret: 'e\u0301', selHex: 'ab', iterations: 10 },
          { secret: 'k'.repeat(64), selHex: '', iterations: 3 },
          { secret: 'k'.repeat(65), selHex: '0a0b', iterations: 3 },
        ];
        const obtenus = await page.evaluate(async (liste) => {
          const hex = (o) => [...new Uint8Array(o)].map((x) => x.toString(16).padStart(2, '0')).join('');
          const resultats = [];
          for (const { secret, selHex, iterations } of liste) {
            const sel = new Uint8Array((selHex.match(/../g) ?? []).map((h) => parseInt(h, 16)));
            const cle = await crypto.subtle.importKey('raw', new TextEncoder().encode(secret), 'PBKDF2', false, ['deriveBits']);
            const web = hex(await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations }, cle, 256));
            const parHote = await window.__MIRELO__.core.invoke('pbkdf2_sha256', { secret, selHex, iterations });
            resultats.push({ web, hote: parHote });
          }
          return resultats;
        }, cas);
        assert.deepEqual(
          obtenus,
          cas.map(({ secret, selHex, iterations }) => {
            const attendu = pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(selHex, 'hex'), iterations, 32, 'sha256').toString('hex');
            return { web: attendu, hote: attendu };
          }),
        );
      }),
  ],
];

await executerAvecHote(hote, essais);

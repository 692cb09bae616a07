// Browser tests of the encrypted backup (settings screen) and the sync packages (team screen): a backup
// made, the data erased, a wrong passphrase refused with nothing changed, then every record and the
// identity back; a package from a second profile whose two conflicts are resolved one each way;
// figures for 10,000 records (backup, restore, package import over the same records).
// The built UI is served by the test host (build folder from MIRELO_BUILD) to Debian's Chromium,
// each profile fresh. Run: node e2e/sauvegarde.mjs [part of a test name]
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { demarrerHote, executerAvecHote } from './banc.mjs';
import { avecNavigateurFrais, capturer, chargerExemples, ouvrirTableauDeBord, PROPRIETAIRE, titreTableauDeBord } from './outils-coquille.mjs';
import { cheminEnregistre, ecrireFiches, fichesBudget } from './outils-modules.mjs';

const NOM_BASE = 'mirelo_com_mirelo_cap_solveo';
const MODULES = ['projets_vie', 'etapes_jalons', 'budget_depenses', 'prestataires_contacts', 'demarches_epargne'];
const PHRASE = 'Notre phrase secrète 2026';

const hote = await demarrerHote();

/** Every record of the named stores, read straight from IndexedDB. */
function lireStores(page, stores) {
  return page.evaluate(
    ({ nomBase, stores }) =>
      new Promise((fini, echec) => {
        const ouverture = indexedDB.open(nomBase);
        ouverture.onerror = () => echec(ouverture.error);
        ouverture.onsuccess = () => {
          const tx = ouverture.result.transaction(stores);
          const resultat = {};
          for (const s of stores) tx.objectStore(s).getAll().onsuccess = (e) => (resultat[s] = e.target.result);
          tx.oncomplete = () => {
            ouverture.result.close();
            fini(resultat);
          };
          tx.onerror = () => echec(tx.error);
        };
      }),
    { nomBase: NOM_BASE, stores },
  );
}

async function ouvrirParametres(page) {
  await page.getByRole('button', { name: 'Paramètres', exact: true }).click();
  await page.getByTestId('ecran-parametres').waitFor();
}

/** The settings screen's message line once it shows; it must hold `texte`. */
async function message(page, texte, { delai = 30_000 } = {}) {
  const ligne = page.getByTestId('message-parametres');
  await ligne.waitFor({ timeout: delai });
  const lu = (await ligne.innerText()).replace(/\s*Fermer$/, '').trim();
  assert.ok(lu.includes(texte), lu);
  // Gone, so that the next wait sees the next message.
  await ligne.getByRole('button', { name: 'Fermer' }).click();
  return lu;
}

/** Exports a backup through the dialog; the saved file's path. */
async function exporterSauvegarde(page, delai) {
  await page.getByRole('button', { name: 'Exporter sauvegarde AES-256-GCM' }).click();
  const dialogue = page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
  await dialogue.getByLabel('Phrase secrète *', { exact: true }).fill(PHRASE);
  await dialogue.getByLabel('Confirmer la phrase secrète *').fill(PHRASE);
  await dialogue.getByRole('button', { name: 'Chiffrer et enregistrer' }).click();
  const texte = await message(page, 'Sauvegarde chiffrée AES-256-GCM créée.', { delai });
  await dialogue.waitFor({ state: 'detached' });
  return cheminEnregistre(texte);
}

/** Once decrypted, the file's summary; then the go-ahead that replaces the data. */
async function remplacer(dialogue) {
  const resume = (await dialogue.getByTestId('resume-sauvegarde').innerText()).trim();
  await dialogue.getByRole('button', { name: 'Remplacer mes données' }).click();
  return resume;
}

/** Chooses a backup file and submits the passphrase; the dialog, still there on a refusal or asking to go on. */
async function restaurer(page, chemin, phrase) {
  await page.getByTestId('fichier-sauvegarde').setInputFiles(chemin);
  const dialogue = page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
  await dialogue.getByRole('heading', { name: 'Restaurer une sauvegarde chiffrée' }).waitFor();
  await dialogue.getByLabel('Phrase secrète *', { exact: true }).fill(phrase);
  await dialogue.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
  return dialogue;
}

async function ouvrirEquipe(page) {
  await page.getByTestId('barre-laterale').getByTestId('nav-equipe').click();
  await page.getByTestId('ecran-equipe').waitFor();
}

/** The team screen's information line once it holds `texte`. */
async function messageEquipe(page, texte, { delai = 30_000 } = {}) {
  const ligne = page.getByTestId('info-equipe').filter({ hasText: texte });
  await ligne.waitFor({ timeout: delai });
  return (await ligne.innerText()).trim();
}

/** Exports a package from the team screen; the saved file's path. */
async function exporterPaquet(page) {
  await ouvrirEquipe(page);
  await page.getByRole('button', { name: 'Exporter paquet sync (.json)' }).click();
  return cheminEnregistre(await messageEquipe(page, 'Paquet de synchronisation exporté'));
}

/** Three records both profiles share, the first two changed to version 2 in this profile's own way. */
async function profilAvecModifications(page, designations) {
  const communes = fichesBudget(3, { prefixe: 'commun' });
  designations.forEach((designation, i) => Object.assign(communes[i], { designation, version_enregistrement: 2 }));
  await ecrireFiches(page, 'budget_depenses', communes);
}

const essais = [
  [
    'backup through the settings, data erased, wrong passphrase refused, then every record and the identity back',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });
        await chargerExemples(page);
        // A practice record goes into the backup and comes back with it.
        const [pratique] = fichesBudget(1, { prefixe: 'pratique' });
        await ecrireFiches(page, 'budget_depenses', [{ ...pratique, est_formation: true }]);
        const avant = await lireStores(page, [...MODULES, 'parametres']);
        await ouvrirParametres(page);
        const chemin = await exporterSauvegarde(page);
        assert.match(chemin, /prj-sauvegarde-\d{13}\.mirelo\.json$/);

        // Everything lost: the records and the stored identity.
        await page.evaluate(
          ({ nomBase, stores }) =>
            new Promise((fini) => {
              const ouverture = indexedDB.open(nomBase);
              ouverture.onsuccess = () => {
                const tx = ouverture.result.transaction([...stores, 'parametres'], 'readwrite');
                for (const s of stores) tx.objectStore(s).clear();
                tx.objectStore('parametres').delete('structure');
                tx.oncomplete = () => fini(ouverture.result.close());
              };
            }),
          { nomBase: NOM_BASE, stores: MODULES },
        );
        const vide = await lireStores(page, [...MODULES, 'parametres', 'journal']);

        const dialogue = await restaurer(page, chemin, 'pas la bonne phrase');
        await dialogue.getByText('Phrase secrète incorrecte ou fichier de sauvegarde invalide.').waitFor();
        assert.deepEqual(await lireStores(page, [...MODULES, 'parametres', 'journal']), vide);
        await capturer(page, 'sauvegarde-phrase-refusee');

        await dialogue.getByLabel('Phrase secrète *', { exact: true }).fill(PHRASE);
        await dialogue.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
        const resume = await remplacer(dialogue);
        assert.match(resume, new RegExp(`^Sauvegarde du \\d\\d/\\d\\d/\\d{4} à \\d\\d:\\d\\d — ${PROPRIETAIRE.nomOrganisme}`));
        assert.ok(resume.includes(`Budget, devis et dépenses : ${avant.budget_depenses.length} fiche(s)`), resume);
        assert.equal(await message(page, 'Sauvegarde restaurée'), 'Sauvegarde restaurée : 5 module(s), 18 fiche(s).');
        await dialogue.waitFor({ state: 'detached' });
        assert.deepEqual(await lireStores(page, [...MODULES, 'parametres']), avant);
        const { journal } = await lireStores(page, ['journal']);
        assert.deepEqual(
          journal.filter((e) => e.action === 'RESTAURATION_SAUVEGARDE').map((e) => [e.cible, e.details]),
          [['base_locale', 'tables=5;lignes=18']],
        );
        await page.getByTestId('barre-laterale').getByTestId('nav-accueil').click();
        await titreTableauDeBord(page).filter({ hasText: PROPRIETAIRE.nomOrganisme }).waitFor();
        await page.getByTestId('carte-total-enregistrements').getByText('17', { exact: true }).waitFor();
        assert.deepEqual(erreurs, [], 'page errors');
      }),
  ],
  [
    'a package from a second profile: one record added, two conflicts resolved in the dialog, one each way',
    async () => {
      const chemin = await avecNavigateurFrais(async (contexte) => {
        const { page } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });
        await profilAvecModifications(page, ['Ciment (appareil B)', 'Sable (appareil B)']);
        const [nouvelle] = fichesBudget(1, { prefixe: 'profil-b' });
        await ecrireFiches(page, 'budget_depenses', [nouvelle]);
        return exporterPaquet(page);
      });
      await avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });
        await profilAvecModifications(page, ['Ciment (appareil A)', 'Sable (appareil A)']);
        await ouvrirEquipe(page);
        await page.getByTestId('fichier-paquet').setInputFiles(chemin);
        assert.equal(
          await messageEquipe(page, 'Synchronisation :'),
          'Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 2 conflit(s) à arbitrer.',
        );
        const dialogue = page.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
        await dialogue.getByRole('heading', { name: 'Conflit de synchronisation (2 restants)' }).waitFor();
        await dialogue.getByText('Conflit paquet local (.json)').waitFor();
        const difference = dialogue.locator('tr.mirelo-conflit-difference');
        assert.deepEqual(await difference.allInnerTexts(), ['Poste ou achat\tCiment (appareil A)\tCiment (appareil B)']);
        await capturer(page, 'sauvegarde-conflit');

        await dialogue.getByRole('button', { name: 'Garder ma version locale' }).click();
        await dialogue.getByRole('heading', { name: 'Conflit de synchronisation (1 restant)' }).waitFor();
        await page.getByTestId('message-sync').getByText('Conflit résolu sur commun-000 (version locale conservée).').waitFor();
        await dialogue.getByRole('button', { name: 'Prendre la version distante' }).click();
        await dialogue.waitFor({ state: 'detached' });
        await page.getByTestId('message-sync').getByText('(version distante appliquée)').waitFor();

        const { budget_depenses: budget, journal } = await lireStores(page, ['budget_depenses', 'journal']);
        const parId = Object.fromEntries(budget.map((f) => [f.id, f]));
        assert.deepEqual(
          ['commun-00000', 'commun-00001'].map((id) => [parId[id].designation, parId[id].version_enregistrement]),
          [
            ['Ciment (appareil A)', 3],
            ['Sable (appareil B)', 3],
          ],
        );
        assert.ok(parId['profil-b-00000'], 'the record of the other profile is added');
        // Chain order: time, then the order of appending.
        journal.sort((a, b) => a.horodatage.localeCompare(b.horodatage) || a.seq - b.seq);
        assert.deepEqual(
          journal.filter((e) => e.action.startsWith('CONFLIT_RESOLU')).map((e) => [e.action, e.cible, e.details]),
          [
            ['CONFLIT_RESOLU_LOCAL', 'budget_depenses:commun-00000', 'version=3'],
            ['CONFLIT_RESOLU_DISTANT', 'budget_depenses:commun-00001', 'version=3'],
          ],
        );
        assert.deepEqual(erreurs, [], 'page errors');
      });
    },
  ],
  [
    '10,000 records: backup and restore times, file size, package import over the same records',
    () =>
      avecNavigateurFrais(async (contexte) => {
        const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });
        const fiches = fichesBudget(10_000);
        await ecrireFiches(page, 'budget_depenses', fiches);
        await ouvrirParametres(page);

        let debut = performance.now();
        const chemin = await exporterSauvegarde(page, 180_000);
        const export_ms = performance.now() - debut;
        const octetsDonnees = Buffer.byteLength(JSON.stringify(fiches));
        const octetsFichier = statSync(chemin).size;

        debut = performance.now();
        const dialogue = await restaurer(page, chemin, PHRASE);
        await dialogue.getByTestId('resume-sauvegarde').waitFor({ timeout: 180_000 });
        await remplacer(dialogue);
        await message(page, 'Sauvegarde restaurée : 5 module(s), 10000 fiche(s).', { delai: 180_000 });
        await dialogue.waitFor({ state: 'detached' });
        const restauration_ms = performance.now() - debut;

        const paquet = await exporterPaquet(page);
        debut = performance.now();
        await page.getByTestId('fichier-paquet').setInputFiles(paquet);
        await messageEquipe(page, 'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.', {
          delai: 180_000,
        });
        const import_ms = performance.now() - debut;

        console.log(`     backup_export_10000: ${(export_ms / 1000).toFixed(2)} s`);
        console.log(`     backup_restore_10000: ${(restauration_ms / 1000).toFixed(2)} s`);
        console.log(`     backup_file_size: ${(octetsFichier / 1e6).toFixed(1)} MB for ${(octetsDonnees / 1e6).toFixed(1)} MB of records (x${(octetsFichier / octetsDonnees).toFixed(1)})`);
        console.log(`     package_import_10000_same: ${(import_ms / 1000).toFixed(2)} s`);
        const { budget_depenses: apres } = await lireStores(page, ['budget_depenses']);
        assert.equal(apres.length, 10_000);
        assert.deepEqual(erreurs, [], 'page errors');
      }),
  ],
];

await executerAvecHote(hote, essais);

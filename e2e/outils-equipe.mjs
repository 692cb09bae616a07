// Helpers of the team browser tests and benchmarks: the owner sharing from the test host, a
// collaborator created and joined through its invitation, the owner's records read in the page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { dossierFrais } from './banc.mjs';
import { chargerExemples, ouvrirApplication, ouvrirTableauDeBord } from './outils-coquille.mjs';
import { remplirFormulaire } from './outils-modules.mjs';

export const NOM_BASE = 'mirelo_com_mirelo_cap_solveo';
export const BUDGET = { id: 'module3', table: 'budget_depenses', objet: 'Poste budgétaire' };
export const POSTE = {
  code_projet: 'PRJ-2026-001',
  categorie_budget: 'Matériaux & Travaux',
  fournisseur: 'Dépôt Mfoa',
  mode_reglement: 'Wave',
  statut: 'À payer',
  quantite: '4',
  prix_unitaire: '1000',
  montant_verse: '0',
};
/** Every record of a store of the owner's database. */
export const lireStore = (page, store) =>
  page.evaluate(
    ({ nomBase, store }) =>
      new Promise((fini, echec) => {
        const ouverture = indexedDB.open(nomBase);
        ouverture.onerror = () => echec(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const requete = base.transaction(store).objectStore(store).getAll();
          requete.onsuccess = () => {
            base.close();
            fini(requete.result);
          };
          requete.onerror = () => echec(requete.error);
        };
      }),
    { nomBase: NOM_BASE, store },
  );

/** Polls until `condition` holds over the owner's records of `store`; returns the time it took. */
export async function attendreChezProprietaire(page, store, condition, delaiMs = 6_000) {
  const debut = Date.now();
  for (;;) {
    const fiches = await lireStore(page, store);
    if (condition(fiches)) return Date.now() - debut;
    if (Date.now() - debut > delaiMs) throw new Error(`the owner's ${store} did not change within ${delaiMs} ms`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * The owner on the team screen with sharing on. The page's start command asks for port 47820;
 * the test asks for a free one instead (then the same one at each restart), so that runs
 * beside each other do not collide.
 */
export async function proprietaireQuiPartage(hote, contexte, preparer = chargerExemples) {
  let port = 0;
  await contexte.route('**/__hote/invoke', async (route) => {
    const corps = route.request().postDataJSON();
    if (corps?.cmd !== 'demarrer_serveur_wifi') return route.continue();
    const reponse = await route.fetch({ postData: JSON.stringify({ ...corps, args: { ...corps.args, port } }) });
    const json = await reponse.json();
    if (json.ok) port = JSON.parse(json.valeur).port;
    return route.fulfill({ response: reponse, json });
  });
  const { page, erreurs } = await ouvrirTableauDeBord(contexte, hote.url, { largeur: 1280, hauteur: 900 });
  await preparer(page);
  await page.getByTestId('barre-laterale').getByTestId('nav-equipe').click();
  await page.getByTestId('ecran-equipe').waitFor();
  // A server an earlier test left running is still this host's: it is used as it is.
  const activer = page.getByRole('button', { name: 'Activer le partage Wi-Fi local' });
  if (await activer.isVisible()) await activer.click();
  const badge = await page.getByTestId('badge-wifi').filter({ hasText: 'Actif · ' }).innerText();
  const urlBase = badge.replace('Actif · ', '').trim();
  return { page, erreurs, urlBase };
}

export async function creerCollaborateur(page, { nom, identifiant, role }) {
  await page.getByLabel('Nom complet *').fill(nom);
  await page.getByLabel('Identifiant *').fill(identifiant);
  await page.getByLabel('Mot de passe *').fill('initial1');
  await page.getByLabel('PIN (6 chiffres) *').fill('123456');
  await page.getByLabel('Rôle').selectOption(role);
  await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
  await page.getByTestId(`compte-${identifiant.toLowerCase()}`).waitFor();
  const code = (await page.getByTestId('code-invitation').innerText()).trim();
  await page
    .getByTestId('info-equipe')
    .filter({ hasText: `Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.` })
    .waitFor();
  return (await page.getByTestId('lien-invitation').innerText()).trim();
}

/** The link the QR code on screen holds, as zbarimg reads it from a screenshot. */
export async function lienDuQr(page) {
  const image = join(dossierFrais('qr'), 'qr.png');
  await page.getByTestId('qr-invitation').screenshot({ path: image });
  return execFileSync('zbarimg', ['--quiet', '--raw', image], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
}

/** A collaborator opens the link, validates the code and personalises at first access. */
export async function rejoindre(contexte, lien, { nouveauPin = '654321' } = {}) {
  const { page, erreurs } = await ouvrirApplication(contexte, lien, { largeur: 1280, hauteur: 900 });
  await page.getByTestId('ecran-rejoindre-equipe').waitFor();
  await page.getByTestId('btn-verifier-invitation-wifi').click();
  await page.getByTestId('bloc-personnalisation-premier-acces').waitFor().catch(async (e) => {
    throw new Error(`join refused: ${await page.getByTestId('erreur-rejoindre').innerText()}`, { cause: e });
  });
  await page.getByTestId('wifi-login-mdp').fill('initial1');
  await page.getByTestId('wifi-login-pin').fill('123456');
  await page.getByTestId('wifi-new-mdp').fill('personnel2');
  await page.getByTestId('wifi-new-mdp-confirm').fill('personnel2');
  await page.getByTestId('wifi-new-pin').fill(nouveauPin);
  await page.getByTestId('wifi-new-pin-confirm').fill(nouveauPin);
  return { page, erreurs };
}

export async function entrer(page) {
  await page.getByTestId('btn-connexion-collaborateur-wifi').click();
  await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 15_000 });
}

export async function ajouterPoste(page, designation) {
  await page.getByRole('button', { name: `Ajouter ${BUDGET.objet}` }).click();
  await remplirFormulaire(page, { ...POSTE, designation });
}

export const avecDesignation = (designation) => (fiches) => fiches.some((f) => f.designation === designation);


// Helpers of the shell's browser tests and of the UI benchmarks: a fresh browser per use, the
// owner's first set-up and the PIN lock screen, the dashboard reached through them, screenshots
// kept with the build output, accessibility scan.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import AxeBuilder from '@axe-core/playwright';
import { lancerChromium, racineProjet } from './banc.mjs';

// The build folder named as scripts/test-host reads it: relative to the project root.
const dossierCaptures = join(resolve(racineProjet, process.env.MIRELO_BUILD ?? 'build'), 'captures');

// Runs fn with a browser on a fresh profile (empty IndexedDB and local storage).
export async function avecNavigateurFrais(fn) {
  const contexte = await lancerChromium();
  try {
    return await fn(contexte);
  } finally {
    await contexte.close();
  }
}

// Opens the application at the given window size, collecting page errors and console errors.
export async function ouvrirApplication(contexte, url, { largeur = 1280, hauteur = 900 } = {}) {
  const page = await contexte.newPage();
  await page.setViewportSize({ width: largeur, height: hauteur });
  const erreurs = [];
  page.on('pageerror', (erreur) => erreurs.push(erreur.message));
  page.on('console', (message) => {
    if (message.type() === 'error') erreurs.push(message.text());
  });
  await page.goto(url);
  return { page, erreurs };
}

export function titreTableauDeBord(page) {
  return page.getByRole('heading', { name: /^Tableau de bord — / });
}

export async function attendreTableauDeBord(page) {
  await titreTableauDeBord(page).waitFor({ timeout: 15_000 });
}

// The owner set up by the tests unless they say otherwise. The PIN is one that no other
// text of the page or the database holds, so a search for it finds only a leak.
export const PROPRIETAIRE = Object.freeze({
  identifiant: 'proprietaire',
  pin: '739418',
  libellePays: 'République du Congo (+242 — FCFA)',
  nomOrganisme: 'Atelier Essais Mirelo',
  villeSignature: 'Pointe-Noire',
  signataireNom: 'Awa Nkounkou',
  signataireFonction: 'La Gérante',
});

export const boutonCreerCompte = (page) => page.getByRole('button', { name: 'Créer le compte et démarrer' });
export const boutonDeverrouiller = (page) => page.getByRole('button', { name: "Déverrouiller l'application" });
const echapper = (texte) => texte.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// The control whose label starts with `libelle` (labels may carry a required mark after it).
export const champ = (page, libelle) => page.getByLabel(new RegExp(`^${echapper(libelle)}`));

/**
 * Fills the first set-up (step 1, then step 2 when the layout hides it behind "Configurer ma
 * structure") and submits it. Fields given as undefined keep what the screen shows; the PIN is
 * confirmed with `confirmationPin`, by default the PIN itself.
 */
export async function remplirInitialisation(page, valeurs = PROPRIETAIRE) {
  const remplir = async (libelle, valeur) => {
    if (valeur !== undefined) await champ(page, libelle).fill(valeur);
  };
  await remplir('Identifiant du Propriétaire', valeurs.identifiant);
  await remplir('Code PIN personnel', valeurs.pin);
  await remplir('Confirmer le code PIN', valeurs.confirmationPin ?? valeurs.pin);
  if (valeurs.libellePays !== undefined) {
    await champ(page, 'Pays et devise').selectOption({ label: valeurs.libellePays });
  }
  const etape2 = page.getByRole('button', { name: 'Configurer ma structure' });
  if (await etape2.isVisible()) await etape2.click();
  await remplir('Nom de votre structure', valeurs.nomOrganisme);
  await remplir('Ville de signature', valeurs.villeSignature);
  await remplir('Nom complet du signataire', valeurs.signataireNom);
  await remplir('Fonction du signataire', valeurs.signataireFonction);
  await boutonCreerCompte(page).click();
}

/** Types the account and the PIN on the lock screen and submits (the check takes a derivation). */
export async function remplirDeverrouillage(page, { identifiant, pin } = PROPRIETAIRE) {
  const compte = champ(page, 'Compte');
  // A text field with one account, a drop-down of "nom_complet (identifiant)" with several.
  if ((await compte.evaluate((e) => e.tagName)) === 'SELECT') {
    const fin = `(${identifiant.toLowerCase()})`;
    const libelles = await compte.locator('option').allInnerTexts();
    await compte.selectOption({ label: libelles.find((l) => l.trim().toLowerCase().endsWith(fin)) ?? fin });
  } else {
    await compte.fill(identifiant);
  }
  await champ(page, 'Code PIN').fill(pin);
  await boutonDeverrouiller(page).click();
}

/**
 * From a page that is booting: goes through the first set-up on a fresh profile, or through the
 * lock screen when it shows, until the dashboard is there. A page that opens unlocked (a reload
 * keeps the tab's session) goes straight on.
 */
export async function atteindreTableauDeBord(page, proprietaire = PROPRIETAIRE) {
  const creer = boutonCreerCompte(page);
  const deverrouiller = boutonDeverrouiller(page);
  await titreTableauDeBord(page).or(creer).or(deverrouiller).first().waitFor({ timeout: 15_000 });
  if (await creer.isVisible()) await remplirInitialisation(page, proprietaire);
  else if (await deverrouiller.isVisible()) await remplirDeverrouillage(page, proprietaire);
  await attendreTableauDeBord(page);
}

export async function ouvrirTableauDeBord(contexte, url, taille) {
  const ouverture = await ouvrirApplication(contexte, url, taille);
  await atteindreTableauDeBord(ouverture.page);
  return ouverture;
}

/** The application's own window size and a large desktop screen. */
export const TAILLES_BUREAU = [
  { largeur: 1200, hauteur: 800 },
  { largeur: 1920, hauteur: 1080 },
];

export async function chargerExemples(page) {
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await page.getByTestId('carte-total-enregistrements').getByText('17', { exact: true }).waitFor();
}

export async function capturer(page, nom) {
  mkdirSync(dossierCaptures, { recursive: true });
  await page.screenshot({ path: join(dossierCaptures, `${nom}.png`), fullPage: true });
}

// Accessibility violations of impact "serious" or "critical", as readable lines.
export async function violationsGraves(page) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.impact} ${v.id}: ${v.help} — ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// The date-field test page, built on every run (the component changes under us) into a
// private folder, never into dist/.
const dossierPageDates = join(racineProjet, '.tmp', 'e2e-dates-dist');

export function construirePageDates() {
  execFileSync('npx', ['vite', 'build', '-c', 'vite.e2e-dates.config.ts', '--logLevel', 'error'], {
    cwd: racineProjet,
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  return dossierPageDates;
}

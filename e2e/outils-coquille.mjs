// Helpers of the shell's browser tests and of the UI boot benchmark: a fresh browser per
// use, the dashboard reached, screenshots kept with the build output, accessibility scan.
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

export async function ouvrirTableauDeBord(contexte, url, taille) {
  const ouverture = await ouvrirApplication(contexte, url, taille);
  await attendreTableauDeBord(ouverture.page);
  return ouverture;
}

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

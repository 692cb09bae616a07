// Renders the title images (maker's logo, manager's signature, stamp) from their SVG sources in
// assets/sources/titres/ to the PNGs the UI ships in assets/medias/titres/, through Debian's
// Chromium, then reduces them to a small palette with ImageMagick. Run by hand after editing a
// source; the PNGs are committed. Run: node scripts/dessiner-titres.mjs
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { dossierFrais, nettoyer, racineProjet } from '../e2e/banc.mjs';

const sources = join(racineProjet, 'assets', 'sources', 'titres');
const cibles = join(racineProjet, 'assets', 'medias', 'titres');
mkdirSync(cibles, { recursive: true });

const navigateur = await chromium.launchPersistentContext(dossierFrais('titres'), {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu'],
});
try {
  const page = await navigateur.newPage();
  for (const nom of readdirSync(sources).filter((n) => n.endsWith('.svg')).sort()) {
    const svg = readFileSync(join(sources, nom), 'utf8');
    const [, largeur, hauteur] = /width="(\d+)" height="(\d+)"/.exec(svg);
    await page.setViewportSize({ width: Number(largeur), height: Number(hauteur) });
    await page.setContent(`<body style="margin:0;background:transparent">${svg}</body>`);
    const png = join(cibles, nom.replace(/\.svg$/, '.png'));
    await page.locator('svg').screenshot({ path: png, omitBackground: true });
    execFileSync('convert', [png, '-strip', '-colors', '64', `PNG8:${png}`]);
    console.log(`${png}: ${readFileSync(png).length} bytes`);
  }
} finally {
  await navigateur.close();
  nettoyer();
}

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import preact from '@preact/preset-vite';
import { defineConfig, type Plugin } from 'vite';

const dossierAssets = join(import.meta.dirname, 'assets');

// Static files keep their paths (/favicon.svg, /icones/…, /medias/logos/…) in the built UI,
// next to the hashed bundle that Vite writes under /assets/.
const fichiersStatiques = ['favicon.svg', 'icones', 'medias'];

function lister(chemin: string): string[] {
  if (!statSync(chemin).isDirectory()) return [chemin];
  return readdirSync(chemin)
    .sort()
    .flatMap((nom) => lister(join(chemin, nom)));
}

function copierStatiques(): Plugin {
  return {
    name: 'mirelo-statiques',
    apply: 'build',
    generateBundle() {
      for (const racine of fichiersStatiques) {
        for (const fichier of lister(join(dossierAssets, racine))) {
          this.emitFile({
            type: 'asset',
            fileName: relative(dossierAssets, fichier).split('\\').join('/'),
            source: readFileSync(fichier),
          });
        }
      }
    },
  };
}

export default defineConfig({
  root: dossierAssets,
  base: './',
  publicDir: false,
  plugins: [preact(), copierStatiques()],
  // The PDF worker is a module, like the page's scripts.
  worker: { format: 'es' },
  build: {
    outDir: join(import.meta.dirname, 'dist'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The PDF engine and its fonts load on the first PDF only: in the worker's bundle, and in a
    // chunk of their own for pages that cannot start a worker.
    chunkSizeWarningLimit: 1800,
  },
});

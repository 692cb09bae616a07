import { join } from 'node:path';
import { defineConfig } from 'vite';

// Test page of the data core for the browser tests and benchmarks; never part of the
// application bundle. Built into a private folder, served by e2e/banc.mjs.
export default defineConfig({
  root: join(import.meta.dirname, 'e2e', 'donnees'),
  base: './',
  publicDir: false,
  build: {
    outDir: join(import.meta.dirname, '.tmp', 'e2e-donnees-dist'),
    emptyOutDir: true,
  },
});

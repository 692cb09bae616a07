import { join } from 'node:path';
import preact from '@preact/preset-vite';
import { defineConfig } from 'vite';

// Test page of the date field for the browser tests; never part of the application
// bundle. Built into a private folder and served by e2e/banc.mjs.
export default defineConfig({
  root: join(import.meta.dirname, 'e2e', 'pages-dates'),
  base: './',
  publicDir: false,
  plugins: [preact()],
  build: {
    outDir: join(import.meta.dirname, '.tmp', 'e2e-dates-dist'),
    emptyOutDir: true,
  },
});

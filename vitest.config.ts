import { defineConfig } from 'vitest/config';

export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  test: {
    include: ['ui/**/*.test.ts', 'ui/**/*.test.tsx', 'scripts/**/*.test.ts'],
    environment: 'happy-dom',
  },
});

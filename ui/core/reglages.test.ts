// @vitest-environment node
/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { expect, test } from 'vitest';
import { reglages } from './reglages';

test('the web address shown is one the host agrees to open', () => {
  // The host keeps its own list of link prefixes; a drift would make the address dead in About.
  const hote = readFileSync(new URL('../../host/src/reglages.hpp', import.meta.url), 'utf8');
  const prefixes = [...hote.matchAll(/constexpr const char\* \w+ = "([^"]+)"/g)].map((m) => m[1]);
  expect(prefixes).toContain(reglages.baseLienWhatsApp);
  expect(prefixes.some((p) => reglages.siteFabricant.startsWith(p))).toBe(true);
});

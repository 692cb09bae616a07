import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
// @ts-expect-error plain ES module without types
import { violations } from './couches.mjs';

let racine = '';
afterEach(() => rmSync(racine, { recursive: true, force: true }));

function arbre(fichiers: Record<string, string>): string {
  racine = mkdtempSync(join(tmpdir(), 'couches-'));
  for (const [chemin, texte] of Object.entries(fichiers)) {
    mkdirSync(dirname(join(racine, chemin)), { recursive: true });
    writeFileSync(join(racine, chemin), texte);
  }
  return racine;
}

const SAIN = {
  'model/definitions.ts': 'export const MODULES = [];\n',
  'core/base.ts': "import { MODULES } from '../model/definitions';\n",
  'modules/index.ts': "export { EcranModule } from './ecran/EcranModule';\n",
  'modules/ecran/EcranModule.tsx': "import { lire } from '../../core/base';\nimport type { X } from '../../documents';\n",
  'documents/index.ts': 'export type X = 1;\n',
  'shell/Coquille.tsx': "import { EcranModule } from '../modules';\nimport('../documents/index');\n",
  'app.tsx': "import { Coquille } from './shell/Coquille';\n",
};

describe('layer check', () => {
  it('accepts a tree whose imports all point down, features meeting through their entry files', () => {
    expect(violations(arbre(SAIN))).toEqual([]);
  });

  it.each([
    ['core/base.ts', "import { Coquille } from '../shell/Coquille';", 'core ne peut pas importer shell'],
    ['model/definitions.ts', "export { lire } from '../core/base';", 'model ne peut pas importer core'],
    ['modules/ecran/Table.tsx', "import type { Y } from '../../documents/parametres/Ecran';", 'documents/index.ts'],
    ['documents/x.ts', "const m = await import('../shell/Coquille');", 'documents ne peut pas importer shell'],
  ])('reports the planted import in %s', (fichier, ligne, raison) => {
    const fautes = violations(arbre({ ...SAIN, [fichier]: `${ligne}\n` }));
    expect(fautes).toHaveLength(1);
    expect(fautes[0]).toContain(fichier);
    expect(fautes[0]).toContain(raison);
  });

  it('lets a test reach inside another feature, but never up a layer', () => {
    const fautes = violations(
      arbre({
        ...SAIN,
        'shell/Coquille.test.tsx': "import { PIN } from '../accounts/test-outils';\n",
        'core/base.test.ts': "import { Coquille } from '../shell/Coquille';\n",
      }),
    );
    expect(fautes).toEqual([expect.stringContaining('core/base.test.ts')]);
  });
});

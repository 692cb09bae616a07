#!/usr/bin/env node
// Checks that every import of the UI points down its layers:
//   model → core → features (modules, projets, accounts, documents, settings, lan, backup, team, training, help) → shell → app.tsx
// A feature (and the shell) reaches a feature only through that feature's entry file (index.ts).
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const RANGS = { model: 0, core: 1, shell: 3 };
export const FONCTIONNALITES = ['modules', 'projets', 'accounts', 'documents', 'settings', 'lan', 'backup', 'team', 'training', 'help'];
const IMPORT = /(?:^|[\s;])(?:import|export)\s*(?:type\s+)?(?:[\w*{}\s,$]+\s+from\s+)?['"](\.{1,2}\/[^'"]+)['"]|import\(\s*['"](\.{1,2}\/[^'"]+)['"]\s*\)/g;

/** Layer of a path relative to ui/: its rank and, for features, the feature name. */
function couche(chemin) {
  const [tete] = chemin.split('/');
  if (chemin === 'app.tsx' || chemin.startsWith('app.')) return { rang: 4, nom: 'app' };
  if (tete in RANGS) return { rang: RANGS[tete], nom: tete };
  if (FONCTIONNALITES.includes(tete)) return { rang: 2, nom: tete, fonctionnalite: true };
  return { rang: 4, nom: tete };
}

// A feature's entry file: "lan", "lan/index" or "lan/index.ts".
const estEntree = (vers) => /^\w+(\/index(\.tsx?)?)?$/.test(vers);
// Tests may set up fixtures inside another feature; they still may not import up a layer.
const estTest = (depuis) => /\.test\.tsx?$/.test(depuis);

function lister(dossier) {
  return readdirSync(dossier).flatMap((nom) => {
    const chemin = join(dossier, nom);
    if (statSync(chemin).isDirectory()) return lister(chemin);
    return /\.(ts|tsx)$/.test(nom) ? [chemin] : [];
  });
}

/** Every import of `racineUi` that points up a layer, or into another feature past its entry file. */
export function violations(racineUi) {
  const fautes = [];
  for (const fichier of lister(racineUi)) {
    const depuis = relative(racineUi, fichier).split(sep).join('/');
    const source = couche(depuis);
    const texte = readFileSync(fichier, 'utf8');
    for (const m of texte.matchAll(IMPORT)) {
      const spec = m[1] ?? m[2];
      const vers = relative(racineUi, resolve(dirname(fichier), spec)).split(sep).join('/');
      if (vers.startsWith('..')) continue;
      const cible = couche(vers);
      let raison = null;
      if (cible.rang > source.rang) raison = `${source.nom} ne peut pas importer ${cible.nom}`;
      else if (cible.fonctionnalite && cible.nom !== source.nom && !estEntree(vers) && !estTest(depuis)) {
        raison = `${cible.nom} s'importe par son fichier d'entrée ${cible.nom}/index.ts`;
      }
      if (raison) fautes.push(`${depuis} → ${spec} : ${raison}`);
    }
  }
  return fautes;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const racine = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'ui');
  const fautes = violations(racine);
  for (const f of fautes) console.error(`couches: ${f}`);
  if (fautes.length) {
    console.error(`couches: ${fautes.length} import(s) against the layers (see README, Layout)`);
    process.exit(1);
  }
  console.log('couches: every import points down its layers');
}

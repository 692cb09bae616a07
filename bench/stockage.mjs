// Figures of the data core in Debian's Chromium on 127.0.0.1, through the test page
// built by vite.e2e.config.ts. Prints only "name: value unit" lines on stdout; the
// single runs go to stderr. Run through bench/stockage.sh.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { lancerChromium, nettoyer, preparerPageDonnees, racineProjet, servirDossier } from '../e2e/banc.mjs';

const pageConstruite = join(racineProjet, '.tmp', 'e2e-donnees-dist');
if (!existsSync(join(pageConstruite, 'index.html'))) {
  console.error('stockage.mjs: build the test page first: npx vite build -c vite.e2e.config.ts');
  process.exit(2);
}

function mediane(valeurs) {
  const triees = [...valeurs].sort((a, b) => a - b);
  const milieu = Math.floor(triees.length / 2);
  return triees.length % 2 ? triees[milieu] : (triees[milieu - 1] + triees[milieu]) / 2;
}

const serveur = await servirDossier(pageConstruite);
const navigateur = await lancerChromium();
const page = await navigateur.newPage();

// The page on an empty database, opened (schema created) so that opening is not timed.
async function baseVide() {
  await page.goto(serveur.local);
  await preparerPageDonnees(page, { vider: true });
  await page.evaluate(async () => {
    await window.__donnees__.base.ouvrirBase();
  });
}

async function mesurer(nom, unite, runs, mesure) {
  const valeurs = [];
  for (let i = 0; i < runs; i++) {
    valeurs.push(await mesure());
    console.error(`${nom} run ${i + 1}: ${valeurs.at(-1).toFixed(1)} ${unite}`);
  }
  return mediane(valeurs);
}

try {
  const ecritures = await mesurer('record_write_sequential', 'records/s', 3, async () => {
    await baseVide();
    const ms = await page.evaluate(async () => {
      const { fiches } = window.__donnees__;
      const debut = performance.now();
      for (let i = 0; i < 1000; i++) {
        await fiches.enregistrerFiche(
          'projets_vie',
          {
            code_projet: `PRO-${i}`,
            nom_complet: `Projet ${i}`,
            categorie: 'Construction maison',
            lieu_projet: 'Dakar',
            montant_attendu: 25_000_000,
          },
          'proprietaire',
        );
      }
      return performance.now() - debut;
    });
    return 1000 / (ms / 1000);
  });

  // 10,000 valid chained entries, one millisecond apart, written at once through the
  // store layer (appending them one by one costs about 3 ms each here). `seq` is the store
  // layer's tie-break of equal time stamps: should that layout change, the check of the
  // verification's total below says so.
  await baseVide();
  const construction = await page.evaluate(async () => {
    const { base, crypto, journal } = window.__donnees__;
    const debut = performance.now();
    const entrees = [];
    let precedent = journal.HASH_INITIAL;
    for (let seq = 0; seq < 10_000; seq++) {
      const entree = {
        hash_precedent: precedent,
        horodatage: new Date(Date.UTC(2026, 0, 1) + seq).toISOString(),
        utilisateur: 'proprietaire',
        action: 'MAJ_PARAMETRES',
        cible: 'structure',
        details: `n=${seq}`,
      };
      precedent = crypto.sha256Hex(journal.texteChaine(entree));
      entrees.push({ id: crypto.nouvelUuid(), ...entree, hash_courant: precedent, seq });
    }
    await base.ecrirePlusieurs('journal', entrees);
    return performance.now() - debut;
  });
  console.error(`journal of 10000 entries built in ${Math.round(construction)} ms`);
  const verification = await mesurer('journal_verify_10000', 'ms', 3, () =>
    page.evaluate(async () => {
      const debut = performance.now();
      const resultat = await window.__donnees__.journal.verifierJournal();
      const ms = performance.now() - debut;
      if (!resultat.intact || resultat.total !== 10_000) throw new Error(`unexpected: ${JSON.stringify(resultat)}`);
      return ms;
    }),
  );

  const exemples = await mesurer('examples_generate_empty', 'ms', 5, async () => {
    await baseVide();
    return page.evaluate(async () => {
      const debut = performance.now();
      const nombre = await window.__donnees__.fiches.genererExemples('proprietaire');
      const ms = performance.now() - debut;
      if (nombre !== 17) throw new Error(`${nombre} examples written`);
      return ms;
    });
  });

  console.log(`record_write_sequential: ${Math.round(ecritures)} records/s`);
  console.log(`journal_verify_10000: ${Math.round(verification)} ms`);
  console.log(`examples_generate_empty: ${exemples.toFixed(1)} ms`);
  nettoyer();
} finally {
  await navigateur.close();
  await serveur.arreter();
}

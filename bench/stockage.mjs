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
  // Sequential record writes against the engine's ceiling (one put per transaction, strict
  // durability, same store and record size), runs alternating: see e2e/donnees/mesures.ts.
  await baseVide();
  const ecritures = await page.evaluate(() => window.__donnees__.mesures.mesurerEcritures(1000, 3));
  const rapports = ecritures.fiches.map((v, i) => v / ecritures.plafond[i]);
  console.error(`record_write_sequential runs: ${ecritures.fiches.map(Math.round).join(' ')} records/s`);
  console.error(`record_write_ceiling runs: ${ecritures.plafond.map(Math.round).join(' ')} writes/s`);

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

  console.log(`record_write_sequential: ${Math.round(mediane(ecritures.fiches))} records/s`);
  console.log(`record_write_ceiling: ${Math.round(mediane(ecritures.plafond))} writes/s`);
  console.log(`record_write_ratio: ${mediane(rapports).toFixed(2)} x ceiling`);
  console.log(`journal_verify_10000: ${Math.round(verification)} ms`);
  console.log(`examples_generate_empty: ${exemples.toFixed(1)} ms`);
  nettoyer();
} finally {
  await navigateur.close();
  await serveur.arreter();
}

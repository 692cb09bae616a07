// Team-over-LAN figures, in Chromium against the test host of MIRELO_BUILD and its real LAN server,
// with 10,000 budget records on the owner's side: save-to-owner latency over 20 saves, the relay
// cycle's cost in the owner's page, bytes per snapshot poll with and without the entity tag and gzip,
// and the owner's CPU over one minute with 5 collaborator pages polling. Prints "name: value unit" lines.
// It runs in a network namespace of its own (root only; skipped with a message elsewhere), where the
// collaborators reach the server at that namespace's address.
import { readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { demarrerHote, lancerChromium, nettoyer } from '../e2e/banc.mjs';
import { dansUnEspaceReseau } from '../e2e/espace-reseau.mjs';
import { ouvrirApplication } from '../e2e/outils-coquille.mjs';
import { ajouterPoste, BUDGET, creerCollaborateur, entrer, proprietaireQuiPartage, rejoindre } from '../e2e/outils-equipe.mjs';
import { attendreMessage, ecrireFiches, fichesBudget, mediane, ouvrirModule } from '../e2e/outils-modules.mjs';

const attendre = (ms) => new Promise((r) => setTimeout(r, ms));
const figure = (nom, valeur, unite) => console.log(`${nom}: ${valeur} ${unite}`);

/** Bytes on the wire (status line, headers and body) of one snapshot poll, and its entity tag. */
function octetsPoll(urlBase, jeton, entetes = {}) {
  const { hostname, port, host } = new URL(urlBase);
  const lignes = [`GET /api/wifi/snapshot HTTP/1.1`, `Host: ${host}`, `Authorization: Bearer ${jeton}`];
  for (const [nom, valeur] of Object.entries(entetes)) lignes.push(`${nom}: ${valeur}`);
  return new Promise((fini, echec) => {
    const morceaux = [];
    const socket = connect(Number(port), hostname, () => socket.end(`${lignes.join('\r\n')}\r\n\r\n`));
    socket.on('data', (bloc) => morceaux.push(bloc));
    socket.on('error', echec);
    socket.on('close', () => {
      const tout = Buffer.concat(morceaux);
      const etag = /\r\nETag: ([^\r]+)/i.exec(tout.subarray(0, 4096).toString('latin1'))?.[1];
      fini({ octets: tout.length, etag });
    });
  });
}

const cpuMs = (pid) => {
  const champs = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(champs[11]) + Number(champs[12])) * 1000) / 100; // utime + stime, in 1/100 s
};

async function tempsTaches(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value * 1000;
}

await dansUnEspaceReseau('equipe');
const hote = await demarrerHote();
const navigateurs = [];
try {
  const proprietaire = await lancerChromium();
  navigateurs.push(proprietaire);
  const { page: maitre, urlBase } = await proprietaireQuiPartage(hote, proprietaire, (page) =>
    ecrireFiches(page, BUDGET.table, fichesBudget(10_000)),
  );
  const lien = await creerCollaborateur(maitre, { nom: 'Banc Un', identifiant: 'banc1', role: 'gestionnaire' });
  // The invitation reaches the server with the owner's next push, which with 10,000 records may
  // come after the link is opened: a relay cycle begun after it was made has pushed it once it ends.
  const cree = await maitre.evaluate(() => performance.now());
  await maitre.waitForFunction(
    (t) => performance.getEntriesByName('mirelo-cycle-relais').some((m) => m.startTime >= t),
    cree,
    { timeout: 60_000 },
  );
  const collaborateur = await lancerChromium();
  navigateurs.push(collaborateur);
  const { page: collab } = await rejoindre(collaborateur, lien);
  await entrer(collab);
  const jeton = await collab.evaluate(() => sessionStorage.getItem('mirelo-wifi-secondary-token'));

  // Relay cycles while nothing changes.
  await attendre(8_000);
  const cycles = () =>
    maitre.evaluate(() => performance.getEntriesByName('mirelo-cycle-relais').map((m) => ({ ms: m.duration, pousse: m.detail?.pousse })));
  const calmes = (await cycles()).slice(-3).filter((c) => !c.pousse).map((c) => c.ms);
  figure('relay_cycle_unchanged_10000', Math.round(mediane(calmes)), 'ms');

  // Polls: the answer as before (no header), gzip, and unchanged with the tag.
  const avant = await octetsPoll(urlBase, jeton);
  const gzip = await octetsPoll(urlBase, jeton, { 'Accept-Encoding': 'gzip' });
  const inchange = await octetsPoll(urlBase, jeton, { 'Accept-Encoding': 'gzip', 'If-None-Match': gzip.etag });
  figure('poll_bytes_before_10000', avant.octets, 'bytes');
  figure('poll_bytes_changed_gzip_10000', gzip.octets, 'bytes');
  figure('poll_bytes_unchanged_etag_10000', inchange.octets, 'bytes');

  // 20 saves: from the click to the record in the owner's store.
  await ouvrirModule(collab, BUDGET.id);
  const nombre = () =>
    maitre.evaluate(
      () =>
        new Promise((fini) => {
          const o = indexedDB.open('mirelo_com_mirelo_cap_solveo');
          o.onsuccess = () => {
            const r = o.result.transaction('budget_depenses').objectStore('budget_depenses').count();
            r.onsuccess = () => {
              o.result.close();
              fini(r.result);
            };
          };
        }),
    );
  const latences = [];
  for (let i = 0; i < 20; i++) {
    const n = await nombre();
    await ajouterPoste(collab, `Banc latence ${i}`);
    const debut = Date.now();
    await collab.getByTestId('bouton-enregistrer').click();
    while ((await nombre()) === n) await attendre(20);
    latences.push(Date.now() - debut);
    console.error(`save ${i}: ${latences.at(-1)} ms`);
    await attendreMessage(collab, 'Enregistrement créé avec succès.');
  }
  latences.sort((a, b) => a - b);
  console.error(`save_to_owner runs (ms): ${latences.join(' ')}`);
  figure('save_to_owner_median', mediane(latences), 'ms');
  figure('save_to_owner_worst', latences.at(-1), 'ms');
  const poussees = (await cycles()).filter((c) => c.pousse).slice(-20).map((c) => c.ms);
  figure('relay_cycle_one_change_10000', Math.round(mediane(poussees)), 'ms');

  // 5 collaborator pages polling, one minute without changes.
  for (let i = 0; i < 4; i++) {
    const contexte = await lancerChromium();
    navigateurs.push(contexte);
    const { page } = await ouvrirApplication(contexte, `${urlBase}/`, { largeur: 1280, hauteur: 900 });
    await page.getByTestId('onglet-connexion-directe').click();
    await page.getByTestId('wifi-login-identifiant').fill('banc1');
    await page.getByTestId('wifi-login-mdp').fill('personnel2');
    await page.getByTestId('wifi-login-pin').fill('654321');
    await entrer(page);
  }
  await attendre(5_000);
  const cdp = await proprietaire.newCDPSession(maitre);
  await cdp.send('Performance.enable');
  const [hoteAvant, pageAvant] = [cpuMs(hote.pid), await tempsTaches(cdp)];
  await attendre(60_000);
  figure('owner_host_cpu_5_collaborators_60s', Math.round(cpuMs(hote.pid) - hoteAvant), 'ms');
  figure('owner_page_task_time_5_collaborators_60s', Math.round((await tempsTaches(cdp)) - pageAvant), 'ms');
} finally {
  for (const n of navigateurs) await n.close().catch(() => {});
  await hote.arreter();
  nettoyer();
}

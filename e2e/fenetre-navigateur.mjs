// The application in a browser window: `mirelo --navigateur` under Xvfb starts Debian's Chromium
// in application mode on a profile of its own, serves it the UI on 127.0.0.1:47810 and ends when
// that browser ends. The owner's set-up and a record survive a restart; the host's commands
// answer the page that got the start's secret, and no other: not a request without the secret,
// not another origin's page even with it. The LAN server runs from this mode too. A port taken
// by another program stops the start with a French message. All of it runs in a network
// namespace of its own, so the fixed port is never someone else's (see espace-reseau.mjs).
// Run (as root): node e2e/fenetre-navigateur.mjs [part of a test name]
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { once } from 'node:events';
import { join } from 'node:path';
import { dossierFrais, executer, nettoyer } from './banc.mjs';
import { ADRESSE_ESPACE, dansUnEspaceReseau } from './espace-reseau.mjs';
import { atteindreTableauDeBord, boutonDeverrouiller } from './outils-coquille.mjs';
import { ajouterPoste, BUDGET, lireStore } from './outils-equipe.mjs';
import {
  arreterMirelo,
  binaireMirelo,
  demarrerXvfb,
  finDeMirelo,
  lancerMirelo,
  ORIGINE,
  PORT_NAVIGATEUR,
  pageDeLApplication,
  preparerUtilisateur,
} from './outils-fenetre-navigateur.mjs';
import { attendreMessage, ouvrirModule } from './outils-modules.mjs';

await dansUnEspaceReseau('fenetre-navigateur');
assert.ok(existsSync(binaireMirelo), `${binaireMirelo} missing (scripts/build release)`);
const ecran = await demarrerXvfb();

const POSTE_GARDE = 'Ciment gardé au redémarrage';

/** The secret the program handed its browser, from the start address the wrapper saw. */
function adresseDepart(utilisateur) {
  const argument = readFileSync(utilisateur.fichierArguments, 'utf8')
    .split('\n')
    .find((a) => a.startsWith('--app='));
  return argument?.slice('--app='.length) ?? '';
}

/** A file-saving call, as the page makes it; the file it would write is named `nom`. */
const sauvegarde = (nom) => ({
  cmd: 'enregistrer_fichier_local',
  args: { dossierApp: 'MIRELO', nomFichier: nom, contenuBase64: 'b2s=', ouvrirApres: false },
});

/** GET on the LAN server from inside the namespace; status and body. */
function lireLan(url) {
  return new Promise((fini, echec) => {
    request(url, (reponse) => {
      let corps = '';
      reponse.on('data', (bloc) => {
        corps += bloc;
      });
      reponse.on('end', () => fini({ statut: reponse.statusCode, corps }));
    })
      .on('error', echec)
      .end();
  });
}

/** Runs `fn` with the program started for the user and its page; the program is stopped after a failure. */
async function avecMirelo(utilisateur, fn) {
  const mirelo = lancerMirelo(utilisateur);
  let navigateur;
  try {
    const application = await pageDeLApplication(utilisateur, mirelo);
    navigateur = application.navigateur;
    return await fn({ mirelo, ...application });
  } finally {
    await arreterMirelo(utilisateur, mirelo);
    await navigateur?.close().catch(() => {});
  }
}

const essais = [
  [
    'set-up, a record and the bridge in the first run; the record after a restart; closing the window ends the program',
    async () => {
      const utilisateur = preparerUtilisateur(dossierFrais('fenetre-navigateur'), ecran.affichage);
      let secretRun1;
      await avecMirelo(utilisateur, async ({ mirelo, contexte, page }) => {
        // The secret came in the fragment only, and the page took it out of its address.
        const depart = adresseDepart(utilisateur);
        assert.match(depart, new RegExp(`^${ORIGINE}/#cle=[0-9a-f]{64}$`));
        secretRun1 = depart.split('#cle=')[1];
        assert.ok(
          readFileSync(utilisateur.fichierArguments, 'utf8').includes(`--user-data-dir=${utilisateur.profilNavigateur}\n`),
        );
        await page.waitForFunction(() => typeof window.__MIRELO__?.core?.invoke === 'function');
        assert.equal(page.url(), `${ORIGINE}/`);

        await atteindreTableauDeBord(page);
        await ouvrirModule(page, BUDGET.id);
        await ajouterPoste(page, POSTE_GARDE);
        await page.getByTestId('bouton-enregistrer').click();
        await attendreMessage(page, 'Enregistrement créé avec succès.');

        // The page's commands reach the host: a file saved, an error passed on word for word.
        const chemin = await page.evaluate((c) => window.__MIRELO__.core.invoke(c.cmd, c.args), sauvegarde('avec-secret.json'));
        assert.equal(chemin, join(utilisateur.documents, 'MIRELO', 'avec-secret.json'));
        assert.equal(readFileSync(chemin, 'utf8'), 'ok');
        const erreur = await page.evaluate(() =>
          window.__MIRELO__.core
            .invoke('enregistrer_fichier_local', { dossierApp: 'MIRELO', nomFichier: 'x.json', contenuBase64: '-', ouvrirApres: false })
            .catch((e) => e.message),
        );
        assert.equal(erreur, 'Caractère base64 invalide');

        // The same page without the secret is refused.
        const sansSecret = await page.evaluate(async (c) => {
          const r = await fetch('/__hote/invoke', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify(c),
          });
          return r.status;
        }, sauvegarde('sans-secret.json'));
        assert.equal(sansSecret, 403);

        // Another origin's page, even holding the secret, gets nothing: its preflight is refused,
        // and a request that needs none (no-cors, text/plain) runs no command either.
        const etranger = createServer((_, reponse) => {
          reponse.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end('<!doctype html><title>ailleurs</title>');
        }).listen(0, '127.0.0.1');
        await once(etranger, 'listening');
        const autre = await contexte.newPage();
        try {
          await autre.goto(`http://127.0.0.1:${etranger.address().port}/`);
          const essaisEtrangers = await autre.evaluate(
            async ({ url, secret, avecSecret, sansPreflight }) => {
              const resultats = [];
              try {
                const r = await fetch(url, {
                  method: 'POST',
                  headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${secret}` },
                  body: JSON.stringify(avecSecret),
                });
                resultats.push(`lu ${r.status}`);
              } catch (e) {
                resultats.push(`refusé (${e.name})`);
              }
              await fetch(url, { method: 'POST', mode: 'no-cors', body: JSON.stringify(sansPreflight) });
              return resultats;
            },
            {
              url: `${ORIGINE}/__hote/invoke`,
              secret: secretRun1,
              avecSecret: sauvegarde('etranger-avec-secret.json'),
              sansPreflight: sauvegarde('etranger-no-cors.json'),
            },
          );
          assert.deepEqual(essaisEtrangers, ['refusé (TypeError)']);
          for (const nom of ['sans-secret.json', 'etranger-avec-secret.json', 'etranger-no-cors.json']) {
            assert.ok(!existsSync(join(utilisateur.documents, 'MIRELO', nom)), `${nom} was written`);
          }
        } finally {
          await autre.close();
          etranger.close();
        }

        // A reload (F5) keeps the commands: the tab's session storage holds the secret.
        await page.reload();
        await page.waitForFunction(() => typeof window.__MIRELO__?.core?.invoke === 'function');
        await atteindreTableauDeBord(page);

        // The LAN server starts from this mode and serves collaborators on the network address.
        await page.getByTestId('barre-laterale').getByTestId('nav-equipe').click();
        await page.getByRole('button', { name: 'Activer le partage Wi-Fi local' }).click();
        const badge = await page.getByTestId('badge-wifi').filter({ hasText: 'Actif · ' }).innerText();
        const urlBase = badge.replace('Actif · ', '').trim();
        assert.ok(urlBase.startsWith(`http://${ADRESSE_ESPACE}:`), urlBase);
        const lan = await lireLan(`${urlBase}/`);
        assert.equal(lan.statut, 200);
        assert.match(lan.corps, /<meta name="mirelo-wifi-host" content="1"/);

        // Closing the application's window ends the browser, and the program with it.
        await page.close();
        assert.equal(await finDeMirelo(mirelo), 0);
        assert.ok(!mirelo.sortie().includes(secretRun1), 'the secret was written out');
      });

      await avecMirelo(utilisateur, async ({ mirelo, page }) => {
        assert.notEqual(adresseDepart(utilisateur).split('#cle=')[1], secretRun1, 'the secret is made at each start');
        await boutonDeverrouiller(page).waitFor({ timeout: 15_000 });
        await atteindreTableauDeBord(page);
        const postes = await lireStore(page, BUDGET.table);
        assert.ok(postes.some((p) => p.designation === POSTE_GARDE), 'the record was lost at the restart');
        await page.close();
        assert.equal(await finDeMirelo(mirelo), 0);
      });
    },
  ],
  [
    'a port taken by another program, or no browser, stops the start with a French message; a failed browser fails',
    async () => {
      const utilisateur = preparerUtilisateur(dossierFrais('fenetre-navigateur'), ecran.affichage);
      const occupant = createServer().listen(PORT_NAVIGATEUR, '127.0.0.1');
      await once(occupant, 'listening');
      try {
        const mirelo = lancerMirelo(utilisateur);
        assert.equal(await finDeMirelo(mirelo), 1);
        assert.match(mirelo.sortie(), /^Erreur au démarrage de l'application MIRELO: le port 47810 de cet ordinateur est déjà utilisé par un autre programme/);
        assert.ok(!existsSync(utilisateur.fichierArguments), 'a browser was started');
      } finally {
        occupant.close();
      }
      const sansNavigateur = lancerMirelo({ ...utilisateur, env: { ...utilisateur.env, PATH: '/nulle-part' } });
      assert.equal(await finDeMirelo(sansNavigateur), 1);
      assert.match(sansNavigateur.sortie(), /aucun navigateur Chromium trouvé/);
      // A browser that fails at once ends the program with a failure too, not a success.
      const enPanne = join(utilisateur.dossier, 'en-panne');
      mkdirSync(enPanne);
      writeFileSync(join(enPanne, 'chromium'), '#!/bin/sh\nexit 21\n', { mode: 0o755 });
      const echoue = lancerMirelo({ ...utilisateur, env: { ...utilisateur.env, PATH: enPanne } });
      assert.equal(await finDeMirelo(echoue), 1);
    },
  ],
];

try {
  if (await executer(essais)) nettoyer();
} finally {
  await ecran.arreter();
}

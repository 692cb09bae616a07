// Browser tests of team work over the LAN, end to end: the owner's page through the test host
// starts the real LAN server; collaborators' pages open it at http://<LAN IPv4>:PORT/, which is
// not a secure context, as a real collaborator's browser sees it. All of it runs in a network
// namespace of its own, where that address is the namespace's (see espace-reseau.mjs). The
// invitation link is read from the QR code on screen by zbarimg.
// Run (as root): node e2e/equipe.mjs [part of a test name]
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { demarrerHote, executerAvecHote, lancerChromium } from './banc.mjs';
import { ADRESSE_ESPACE, dansUnEspaceReseau } from './espace-reseau.mjs';
import { capturer, ouvrirApplication, titreTableauDeBord } from './outils-coquille.mjs';
import {
  ajouterPoste,
  attendreChezProprietaire,
  avecDesignation,
  BUDGET,
  creerCollaborateur,
  entrer,
  lienDuQr,
  lireStore,
  proprietaireQuiPartage,
  rejoindre,
} from './outils-equipe.mjs';
import { attendreMessage, ouvrirModule, remplirFormulaire } from './outils-modules.mjs';

const HOSTILE = '<img src=x onerror="window.__pirate=1">';

await dansUnEspaceReseau('equipe');
const hote = await demarrerHote();

/** A login posted to the LAN server on loopback from the given source address; its status. */
function loginDepuis(source, port, corps) {
  const texte = JSON.stringify(corps);
  return new Promise((fini, echec) => {
    const requete = request(
      {
        host: '127.0.0.1',
        port,
        localAddress: source,
        method: 'POST',
        path: '/api/wifi/login',
        headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(texte) },
      },
      (reponse) => {
        reponse.resume();
        reponse.on('end', () => fini(reponse.statusCode));
      },
    );
    requete.on('error', echec);
    requete.end(texte);
  });
}

const essais = [
  [
    'QR invitation, first access, writes reach the owner, offline queue, 409, revocations',
    async () => {
      const proprietaire = await lancerChromium();
      const collaborateur = await lancerChromium();
      try {
        const { page: maitre, erreurs, urlBase } = await proprietaireQuiPartage(hote, proprietaire);
        assert.equal(new URL(urlBase).hostname, ADRESSE_ESPACE, 'the server shows the address of the LAN it is on');
        const lien = await creerCollaborateur(maitre, { nom: 'Awa Diallo', identifiant: 'Awa', role: 'gestionnaire' });
        assert.equal(lien, `${urlBase}/rejoindre-equipe?invite=${await maitre.getByTestId('code-invitation').innerText()}`);
        assert.equal(await lienDuQr(maitre), lien, 'the QR code holds the link');

        const { page: collab, erreurs: erreursCollab } = await rejoindre(collaborateur, await lienDuQr(maitre));
        assert.equal(await collab.evaluate(() => window.isSecureContext), false, 'a collaborator page is not a secure context');
        await entrer(collab);
        assert.equal(
          (await collab.getByTestId('statut-wifi-secondaire').innerText()).trim(),
          'Connecté au Wi-Fi équipe · Awa Diallo (Gestionnaire)',
        );
        // The first access's new digests come back to the owner's accounts.
        await attendreChezProprietaire(maitre, 'comptes', (cs) => cs.some((c) => c.identifiant === 'awa' && c.premier_acces === false));

        // Create (with a hostile designation), edit, delete: each reaches the owner within a relay cycle.
        await ouvrirModule(collab, BUDGET.id);
        await ajouterPoste(collab, HOSTILE);
        await collab.getByTestId('bouton-enregistrer').click();
        await attendreMessage(collab, 'Enregistrement créé avec succès.');
        await attendreChezProprietaire(maitre, BUDGET.table, avecDesignation(HOSTILE));
        const [cree] = (await lireStore(maitre, BUDGET.table)).filter((f) => f.designation === HOSTILE);
        const journal = await lireStore(maitre, 'journal');
        assert.ok(
          journal.some((e) => e.utilisateur === 'awa' && e.action === 'CREATION' && e.cible === `${BUDGET.table}:${cree.id}`),
          'journal entry under the collaborator',
        );

        // The owner sees the hostile text as text.
        await ouvrirModule(maitre, BUDGET.id);
        await maitre.getByTestId('table-module').getByText(HOSTILE, { exact: true }).waitFor();
        assert.equal(await maitre.evaluate(() => window.__pirate), undefined, 'nothing of a record runs');

        await collab.getByTestId(`bouton-modifier-${cree.id}`).click();
        await remplirFormulaire(collab, { designation: 'Ciment modifié' });
        await collab.getByTestId('bouton-enregistrer').click();
        await attendreMessage(collab, 'Modifications enregistrées.');
        await attendreChezProprietaire(maitre, BUDGET.table, (fs) => fs.some((f) => f.id === cree.id && f.designation === 'Ciment modifié'));

        await collab.getByTestId(`ligne-${cree.id}`).getByRole('checkbox').check();
        await collab.getByTestId('bouton-supprimer-selection').click();
        await collab.getByTestId('confirmer-suppression').click();
        await attendreChezProprietaire(maitre, BUDGET.table, (fs) => !fs.some((f) => f.id === cree.id));

        // Offline: the owner stops sharing, the collaborator keeps writing into the queue.
        await maitre.getByTestId('barre-laterale').getByTestId('nav-equipe').click();
        await maitre.getByRole('button', { name: 'Arrêter le partage Wi-Fi' }).click();
        await maitre.getByTestId('badge-wifi').filter({ hasText: 'Serveur Wi-Fi arrêté' }).waitFor();
        await ajouterPoste(collab, 'Sable hors ligne');
        await collab.getByTestId('bouton-enregistrer').click();
        await collab.getByTestId('statut-wifi-secondaire').filter({ hasText: 'Hors ligne (brouillons locaux actifs)' }).waitFor();
        assert.equal((await collab.getByTestId('compteur-brouillons-wifi').innerText()).trim(), '· 1 opération(s) en attente');
        await maitre.getByRole('button', { name: 'Activer le partage Wi-Fi local' }).click();
        await maitre.getByTestId('badge-wifi').filter({ hasText: urlBase }).waitFor();
        await attendreChezProprietaire(maitre, BUDGET.table, avecDesignation('Sable hors ligne'), 12_000);
        await collab.getByTestId('compteur-brouillons-wifi').waitFor({ state: 'detached' });

        // 409: the owner changes a record the collaborator is editing from the older version.
        const [sable] = (await lireStore(maitre, BUDGET.table)).filter((f) => f.designation === 'Sable hors ligne');
        await collab.getByTestId(`bouton-modifier-${sable.id}`).click();
        await ouvrirModule(maitre, BUDGET.id);
        await maitre.getByTestId(`bouton-modifier-${sable.id}`).click();
        await remplirFormulaire(maitre, { designation: 'Sable du maître' });
        await maitre.getByTestId('bouton-enregistrer').click();
        await attendreMessage(maitre, 'Modifications enregistrées.');
        await new Promise((r) => setTimeout(r, 2_500)); // one relay cycle pushes the new version
        await remplirFormulaire(collab, { designation: 'Sable du collaborateur' });
        await collab.getByTestId('bouton-enregistrer').click();
        await attendreMessage(collab, 'Conflit de version détecté (HTTP 409)');

        // Resolved in the dialog. Keeping the local version sends it forced: it reaches the owner.
        const dialogue = collab.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
        await dialogue.getByRole('heading', { name: 'Conflit de synchronisation (1 restant)' }).waitFor();
        await dialogue.getByText('Conflit Wi-Fi (HTTP 409)').waitFor();
        await dialogue.getByRole('button', { name: 'Garder ma version locale' }).click();
        await dialogue.waitFor({ state: 'detached' });
        const resolu = collab.getByTestId('message-sync');
        await resolu.getByText(`Conflit résolu sur ${sable.id.slice(0, 10)} (version locale conservée).`).waitFor();
        await attendreChezProprietaire(maitre, BUDGET.table, (fs) => fs.some((f) => f.id === sable.id && f.designation === 'Sable du collaborateur'));
        // A second conflict the same way; taking the distant version sends nothing: the owner's stays.
        await collab.getByTestId(`bouton-modifier-${sable.id}`).click();
        await maitre.getByTestId('barre-laterale').getByTestId('nav-equipe').click();
        await ouvrirModule(maitre, BUDGET.id);
        await maitre.getByTestId(`bouton-modifier-${sable.id}`).click();
        await remplirFormulaire(maitre, { designation: 'Sable du maître 2' });
        await maitre.getByTestId('bouton-enregistrer').click();
        await attendreMessage(maitre, 'Modifications enregistrées.');
        await new Promise((r) => setTimeout(r, 2_500));
        await remplirFormulaire(collab, { designation: 'Sable abandonné' });
        await collab.getByTestId('bouton-enregistrer').click();
        await dialogue.getByText('Conflit Wi-Fi (HTTP 409)').waitFor();
        await dialogue.getByRole('button', { name: 'Prendre la version distante' }).click();
        await dialogue.waitFor({ state: 'detached' });
        await resolu.getByText('(version distante appliquée)').waitFor();
        await collab.getByTestId(`ligne-${sable.id}`).getByText('Sable du maître 2').waitFor();
        await new Promise((r) => setTimeout(r, 4_500)); // two relay cycles
        const [chezMaitre] = (await lireStore(maitre, BUDGET.table)).filter((f) => f.id === sable.id);
        assert.equal(chezMaitre.designation, 'Sable du maître 2');

        // Revoking the device signs the collaborator out.
        await maitre.getByTestId('barre-laterale').getByTestId('nav-equipe').click();
        await maitre.getByTestId('table-sessions').getByRole('button', { name: 'Révoquer cet appareil' }).first().click();
        await collab.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: 10_000 });

        // An account revoked during its first access is refused at once.
        const lienBob = await creerCollaborateur(maitre, { nom: 'Bob Kaba', identifiant: 'bob', role: 'lecteur' });
        const second = await lancerChromium();
        try {
          const { page: pageBob } = await rejoindre(second, lienBob);
          await maitre.getByTestId('compte-bob').getByRole('button', { name: 'Révoquer' }).click();
          await maitre.getByTestId('info-equipe').filter({ hasText: 'Accès de bob révoqué immédiatement.' }).waitFor();
          await pageBob.getByTestId('btn-connexion-collaborateur-wifi').click();
          const refus = await pageBob.getByTestId('erreur-rejoindre').filter({ hasText: /\S/ }).innerText();
          assert.match(refus, /révoqué|désactivé/i, refus);
        } finally {
          await second.close();
        }
        assert.deepEqual(erreurs, [], 'owner page errors');
        // The offline write, the 409 and the revoked session are failed requests the browser logs.
        const inattendues = erreursCollab.filter((e) => !/^Failed to load resource: (net::ERR_CONNECTION_REFUSED|the server responded with a status of (409|401))/.test(e));
        assert.deepEqual(inattendues, [], 'collaborator page errors');
      } finally {
        await collaborateur.close();
        await proprietaire.close();
      }
    },
  ],
  [
    'invite A, A joins, invite B at once: both codes still join and the owner learns both were used',
    async () => {
      const proprietaire = await lancerChromium();
      const premier = await lancerChromium();
      const second = await lancerChromium();
      try {
        const { page: maitre, erreurs } = await proprietaireQuiPartage(hote, proprietaire);
        // Collaborators on loopback: what counts here is which codes the server knows.
        const parBoucle = (lien) => Object.assign(new URL(lien), { hostname: '127.0.0.1' }).href;
        const lienAda = await creerCollaborateur(maitre, { nom: 'Ada Ba', identifiant: 'ada', role: 'operateur' });
        const { page: ada } = await rejoindre(premier, parBoucle(lienAda));
        const lienBintou = await creerCollaborateur(maitre, { nom: 'Bintou Sy', identifiant: 'bintou', role: 'operateur' });
        await new Promise((r) => setTimeout(r, 4_500)); // two relay cycles: pulls and pushes both ways
        assert.equal(await maitre.getByTestId('lien-invitation').innerText(), lienBintou, "B's invitation is still shown");
        const { page: bintou } = await rejoindre(second, parBoucle(lienBintou));
        await entrer(bintou);
        await entrer(ada);
        await attendreChezProprietaire(
          maitre,
          'meta',
          (entrees) => {
            const invitations = entrees.find((e) => e.cle === 'invitations_equipe')?.valeur ?? [];
            return ['ada', 'bintou'].every((id) => invitations.some((i) => i.identifiant === id && i.statut === 'consommee'));
          },
          10_000,
        );
        assert.deepEqual(erreurs, [], 'owner page errors');
      } finally {
        await second.close();
        await premier.close();
        await proprietaire.close();
      }
    },
  ],
  [
    'roles over the LAN: a lecteur cannot write, an operateur cannot delete',
    async () => {
      const proprietaire = await lancerChromium();
      const lecteur = await lancerChromium();
      const operateur = await lancerChromium();
      try {
        const { page: maitre, urlBase } = await proprietaireQuiPartage(hote, proprietaire);
        assert.equal(new URL(urlBase).hostname, ADRESSE_ESPACE);
        const lienLea = await creerCollaborateur(maitre, { nom: 'Léa', identifiant: 'lea', role: 'lecteur' });
        const lienOmar = await creerCollaborateur(maitre, { nom: 'Omar', identifiant: 'omar', role: 'operateur' });
        const { page: lea } = await rejoindre(lecteur, lienLea);
        await entrer(lea);
        await ouvrirModule(lea, BUDGET.id);
        assert.equal(await lea.getByRole('button', { name: `Ajouter ${BUDGET.objet}` }).count(), 0);
        const { page: omar } = await rejoindre(operateur, lienOmar);
        await entrer(omar);
        await ouvrirModule(omar, BUDGET.id);
        await omar.getByTestId('table-module').locator('tbody tr').first().getByRole('checkbox').check();
        assert.equal(await omar.getByTestId('bouton-supprimer-selection').count(), 0);
        await omar.getByRole('button', { name: `Ajouter ${BUDGET.objet}` }).waitFor();

        // Another device of Omar's signs in from the direct tab, typed as a person types.
        const autre = await lancerChromium();
        try {
          const { page } = await ouvrirApplication(autre, `${urlBase}/`, { largeur: 1280, hauteur: 900 });
          await page.getByTestId('onglet-connexion-directe').click();
          for (const [champ, texte] of [['wifi-login-identifiant', 'omar'], ['wifi-login-mdp', 'personnel2'], ['wifi-login-pin', '654321']]) {
            await page.getByTestId(champ).click();
            await page.keyboard.type(texte);
            assert.equal(await page.getByTestId(champ).inputValue(), texte, champ);
          }
          await entrer(page);
        } finally {
          await autre.close();
        }

        // The browser's Back button goes back to the dashboard and stays in the application.
        await omar.goBack();
        await titreTableauDeBord(omar).waitFor();
        await omar.goBack();
        await titreTableauDeBord(omar).waitFor();
        assert.equal(new URL(omar.url()).origin, urlBase);
      } finally {
        await operateur.close();
        await lecteur.close();
        await proprietaire.close();
      }
    },
  ],
  [
    "the owner sees a stranger's lock-out among the server's events, at desktop and phone widths",
    async () => {
      const proprietaire = await lancerChromium();
      try {
        const { page: maitre, erreurs, urlBase } = await proprietaireQuiPartage(hote, proprietaire);
        await creerCollaborateur(maitre, { nom: 'Awa Diallo', identifiant: 'awa', role: 'operateur' });
        const port = Number(new URL(urlBase).port);
        const faux = { identifiant: 'awa', pin_hash_hex: '0'.repeat(64), mot_de_passe_hash_hex: '0'.repeat(64) };
        for (let i = 0; i < 5; i++) assert.equal(await loginDepuis('127.0.0.2', port, faux), 401);
        assert.equal(await loginDepuis('127.0.0.2', port, faux), 429);

        const table = maitre.getByTestId('table-evenements-serveur');
        const blocage = table.locator('tbody tr').filter({ hasText: '127.0.0.2' });
        await blocage.waitFor({ timeout: 10_000 });
        assert.deepEqual(
          (await blocage.locator('td').allInnerTexts()).slice(1),
          ['Blocage', 'Connexion refusée 30 s après 5 échecs\nAdresse 127.0.0.2 · compte awa'],
        );
        assert.match(await blocage.locator('td').first().innerText(), /^\d{2}:\d{2}:\d{2}$/);
        assert.equal(await table.locator('tbody tr').first().innerText(), await blocage.innerText(), 'newest first');

        // The whole table fits the window on a desktop and on a phone, without scrolling sideways,
        // with an invitation on screen (and at 150 % zoom, 800 × 533).
        for (const [largeur, hauteur] of [[1200, 800], [800, 533], [390, 844]]) {
          await maitre.setViewportSize({ width: largeur, height: hauteur });
          await table.scrollIntoViewIfNeeded();
          const boite = await table.boundingBox();
          assert.ok(boite.x >= 0 && boite.x + boite.width <= largeur, `table within ${largeur} × ${hauteur}: ${JSON.stringify(boite)}`);
          // Nor does the invitation's message, whose link is one long line.
          const large = await maitre.evaluate(() => document.documentElement.scrollWidth);
          assert.ok(large <= largeur, `page ${large} px wide at ${largeur} × ${hauteur}`);
          await capturer(maitre, `equipe-evenements-${largeur}x${hauteur}`);
        }

        // Sharing off: the invitation says why it cannot serve yet and offers to start sharing,
        // instead of a link and a QR code no phone could open; the page still fits, and the
        // badge and the button beside it do not touch.
        await maitre.getByRole('button', { name: 'Arrêter le partage Wi-Fi' }).click();
        const sansPartage = maitre.getByTestId('invitation-sans-partage');
        await sansPartage.waitFor();
        assert.equal(await maitre.getByTestId('qr-invitation').count(), 0, 'no QR code while sharing is off');
        for (const [largeur, hauteur] of [[1200, 800], [390, 844]]) {
          await maitre.setViewportSize({ width: largeur, height: hauteur });
          // Forms take their columns from their own width once it is measured, in the next frame.
          const large = await maitre.evaluate(
            () => new Promise((fini) => requestAnimationFrame(() => requestAnimationFrame(() => fini(document.documentElement.scrollWidth)))),
          );
          assert.ok(large <= largeur, `page ${large} px wide at ${largeur} × ${hauteur}, sharing off`);
          const badge = await maitre.getByTestId('badge-wifi').boundingBox();
          const bouton = await maitre.getByRole('button', { name: 'Activer le partage Wi-Fi local' }).boundingBox();
          const ecart = Math.max(bouton.x - (badge.x + badge.width), bouton.y - (badge.y + badge.height));
          assert.ok(ecart >= 4, `badge and button ${ecart} px apart at ${largeur}`);
          await capturer(maitre, `equipe-sans-partage-${largeur}x${hauteur}`);
        }
        await sansPartage.getByRole('button', { name: 'Démarrer le partage' }).click();
        await maitre.getByTestId('qr-invitation').waitFor();
        assert.deepEqual(erreurs, [], 'owner page errors');
      } finally {
        await proprietaire.close();
      }
    },
  ],
];

await executerAvecHote(hote, essais);

// One cold start of the browser window mode (mirelo --navigateur with Debian's Chromium) on the
// user folder given, under the DISPLAY given: from just before the program is started to the
// page's first paint after DOMContentLoaded (the later of DOMContentLoaded's end and the first
// contentful paint, read from the page's own timings), then the window is closed and the program's
// end awaited. Prints {"premier_affichage_ms": …} as its last line. Run in a network namespace
// of its own (the port is fixed); where none can be made it prints "skip …".
// Usage: node bench/demarrage-navigateur.mjs USER_FOLDER
import { mkdirSync } from 'node:fs';
import { dansUnEspaceReseau } from '../e2e/espace-reseau.mjs';
import {
  arreterMirelo,
  finDeMirelo,
  lancerMirelo,
  pageDeLApplication,
  preparerUtilisateur,
} from '../e2e/outils-fenetre-navigateur.mjs';

await dansUnEspaceReseau('demarrage-navigateur');
const dossier = process.argv[2];
if (!dossier || !process.env.DISPLAY) throw new Error('usage: DISPLAY=:n node bench/demarrage-navigateur.mjs USER_FOLDER');
mkdirSync(dossier, { recursive: true });
const utilisateur = preparerUtilisateur(dossier, process.env.DISPLAY);
const mirelo = lancerMirelo(utilisateur);
let navigateur;
try {
  const application = await pageDeLApplication(utilisateur, mirelo);
  navigateur = application.navigateur;
  const premierAffichage = await application.page.evaluate(
    () =>
      new Promise((fini) => {
        const lire = () => {
          const navigation = performance.getEntriesByType('navigation')[0];
          const peinture = performance.getEntriesByName('first-contentful-paint')[0];
          if (!navigation?.domContentLoadedEventEnd || !peinture) return setTimeout(lire, 20);
          fini(performance.timeOrigin + Math.max(navigation.domContentLoadedEventEnd, peinture.startTime));
        };
        lire();
      }),
  );
  await application.page.close();
  await finDeMirelo(mirelo);
  console.log(JSON.stringify({ premier_affichage_ms: Math.round(premierAffichage - mirelo.debutMs) }));
} finally {
  await arreterMirelo(utilisateur, mirelo);
  await navigateur?.close().catch(() => {});
}

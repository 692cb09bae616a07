import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { lireToutEnsemble, ouvrirBase, utiliserFabrique } from '../core/base';
import { enregistrerFiche } from '../core/fiches';
import { fixerHorloge } from '../core/horloge';
import {
  activerSauvegardeAuto,
  chargerReglageAuto,
  lancerSauvegardeAuto,
  lireEtatSauvegardeAuto,
  reinitialiserSauvegardeAuto,
} from './auto';
import { dechiffrerSauvegarde } from './sauvegarde';

const PHRASE = 'phrase du jour';
const JOUR = 24 * 3600 * 1000;
let instant = new Date(2026, 4, 2, 9).getTime(); // local time: days are the owner's calendar days
let appels: { cmd: string; args: Record<string, unknown> }[] = [];
let echecEcriture = false;

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  reinitialiserSauvegardeAuto();
  fixerHorloge(() => instant);
  appels = [];
  echecEcriture = false;
  (globalThis as { __MIRELO_INTERNE__?: unknown }).__MIRELO_INTERNE__ = {
    invoke: (cmd: string, args: Record<string, unknown>) => {
      appels.push({ cmd, args });
      if (cmd === 'enregistrer_fichier_local' && echecEcriture) throw new Error('Écriture fichier impossible : No space left on device');
      return cmd === 'enregistrer_fichier_local' ? `/docs/${args.nomFichier}` : 0;
    },
  };
});
afterEach(() => {
  fixerHorloge(null);
  delete (globalThis as { __MIRELO_INTERNE__?: unknown }).__MIRELO_INTERNE__;
});

const fichiersEcrits = () => appels.filter((a) => a.cmd === 'enregistrer_fichier_local');

test('off by default; on after a restart without its passphrase it waits and writes nothing', async () => {
  await chargerReglageAuto();
  expect(lireEtatSauvegardeAuto()).toMatchObject({ reglage: { active: false }, phraseConnue: false });
  expect(await lancerSauvegardeAuto({})).toBe('pas-due');

  await activerSauvegardeAuto(true, PHRASE);
  reinitialiserSauvegardeAuto(); // the application restarts
  await chargerReglageAuto();
  expect(lireEtatSauvegardeAuto()).toMatchObject({ reglage: { active: true }, phraseConnue: false });
  expect(await lancerSauvegardeAuto({})).toBe('sans-phrase');
  expect(appels).toEqual([]);
});

test('at most one file a calendar day, only when the data changed; the 7 newest kept; the passphrase stored nowhere', async () => {
  await enregistrerFiche('projets_vie', { code_projet: 'P-1' }, 'awa');
  await activerSauvegardeAuto(true, PHRASE);
  const etapes: [string, () => Promise<unknown>, string][] = [
    ['first run', async () => {}, 'faite'],
    ['same day, data changed', () => enregistrerFiche('projets_vie', { code_projet: 'P-2' }, 'awa'), 'pas-due'],
    ['next day, changed the day before', async () => void (instant += JOUR), 'faite'],
    ['a day later, nothing changed', async () => void (instant += JOUR), 'inchangee'],
    ['a day later, data changed', async () => {
      instant += JOUR;
      await enregistrerFiche('projets_vie', { code_projet: 'P-3' }, 'awa');
    }, 'faite'],
  ];
  for (const [cas, avant, attendu] of etapes) {
    await avant();
    expect(await lancerSauvegardeAuto({ nomOrganisme: 'Coop' }), cas).toBe(attendu);
  }
  const fichiers = fichiersEcrits();
  expect(fichiers.map((f) => f.args.nomFichier)).toEqual(
    [0, 1, 3].map((j) => `prj-sauvegarde-auto-${new Date(2026, 4, 2 + j, 9).getTime()}.mirelo.json`),
  );
  expect(appels.filter((a) => a.cmd === 'elaguer_sauvegardes_auto').map((a) => a.args.garder)).toEqual([7, 7, 7]);

  // The last file opens with the passphrase and holds the three records.
  const texte = new TextDecoder().decode(Uint8Array.from(atob(String(fichiers[2].args.contenuBase64)), (c) => c.charCodeAt(0)));
  const contenu = (await dechiffrerSauvegarde(JSON.parse(texte), PHRASE)) as Record<string, { code_projet: string }[]>;
  expect(contenu.projets_vie.map((f) => f.code_projet).sort()).toEqual(['P-1', 'P-2', 'P-3']);

  expect(lireEtatSauvegardeAuto().reglage.derniere).toBe(new Date(instant).toISOString());
  const noms = [...(await ouvrirBase()).objectStoreNames];
  expect(JSON.stringify(await lireToutEnsemble(noms))).not.toContain(PHRASE);
});

test('a failed write is reported and retried at the next run', async () => {
  await activerSauvegardeAuto(true, PHRASE);
  echecEcriture = true;
  expect(await lancerSauvegardeAuto({})).toBe('echec');
  expect(lireEtatSauvegardeAuto().erreur).toBe(
    "Sauvegarde automatique impossible : Échec d'enregistrement Windows : Écriture fichier impossible : No space left on device",
  );
  expect(lireEtatSauvegardeAuto().reglage.derniere).toBeUndefined();
  echecEcriture = false;
  expect(await lancerSauvegardeAuto({})).toBe('faite');
  expect(lireEtatSauvegardeAuto().erreur).toBeUndefined();
});

test('two runs at once write one file', async () => {
  await activerSauvegardeAuto(true, PHRASE);
  const [a, b] = await Promise.all([lancerSauvegardeAuto({}), lancerSauvegardeAuto({})]);
  expect([a, b]).toEqual(['faite', 'faite']);
  expect(fichiersEcrits()).toHaveLength(1);
});

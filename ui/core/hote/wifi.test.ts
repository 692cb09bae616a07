// @vitest-environment-options { "url": "http://192.168.1.20:47820/" }
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  arreterServeurWifi,
  demarrerServeurWifi,
  etatServeurArrete,
  lireEtatServeurWifi,
  lireJournalServeurWifi,
  pousserFichesWifi,
  pousserSnapshotWifi,
  revoquerSessionWifi,
  tirerMutationsWifi,
} from './wifi';

afterEach(() => {
  vi.unstubAllGlobals();
});

const session = {
  token: 'ab'.repeat(32),
  compte_id: 'c1',
  identifiant: 'awa',
  nom_complet: 'Awa N.',
  role: 'operateur',
  device_label: 'Appareil collaborateur',
  cree_le_ms: 1,
  derniere_activite_ms: 2,
  expire_le_ms: 86_400_001,
  revoquee: false,
};
const etatActif = {
  actif: true,
  ip: '192.168.1.20',
  port: 47821,
  url_base: 'http://192.168.1.20:47821',
  sessions: [session],
  revision: 7,
};
const tirage = {
  mutations: [{ op_uuid: 'u1', type: 'delete', table: 'projets', id: 'p1', utilisateur: 'awa' }],
  comptes_maj: null,
  invitations_maj: null,
  sessions: [session],
  revision: 8,
};

// Each LAN operation: how it is called, the desktop command and arguments, the mobile
// operation and arguments, the answer both hosts give (as JSON text), and the no-host answer.
const cas = [
  {
    nom: 'demarrerServeurWifi',
    appel: () => demarrerServeurWifi('{"tables":{}}', 47821),
    commande: 'demarrer_serveur_wifi',
    args: { port: 47821, snapshotJson: '{"tables":{}}' },
    mobile: 'startWifiServer',
    reponse: etatActif,
    sansHote: { ...etatServeurArrete, url_base: 'http://192.168.1.20:47820' },
  },
  {
    nom: 'lireEtatServeurWifi',
    appel: () => lireEtatServeurWifi(),
    commande: 'etat_serveur_wifi',
    args: {},
    mobile: 'wifiServerStatus',
    reponse: etatActif,
    sansHote: etatServeurArrete,
  },
  {
    nom: 'pousserSnapshotWifi',
    appel: () => pousserSnapshotWifi('{"comptes":[]}'),
    commande: 'maj_snapshot_wifi',
    args: { snapshotJson: '{"comptes":[]}' },
    mobile: 'updateWifiSnapshot',
    reponse: { ok: true, revision: 9 },
    sansHote: { ok: false, revision: 0 },
  },
  {
    nom: 'tirerMutationsWifi',
    appel: () => tirerMutationsWifi(),
    commande: 'tirer_mutations_wifi',
    args: {},
    mobile: 'pullWifiMutations',
    reponse: tirage,
    sansHote: { mutations: [], sessions: [], revision: 0 },
  },
];

describe.each(cas)('$nom', ({ appel, commande, args, mobile, reponse, sansHote }) => {
  it('parses the JSON text of the desktop command', async () => {
    const invoke = vi.fn(async () => JSON.stringify(reponse));
    vi.stubGlobal('__MIRELO__', { core: { invoke } });
    expect(await appel()).toEqual(reponse);
    expect(invoke).toHaveBeenCalledWith(commande, args);
  });

  it('parses the json member of the mobile answer', async () => {
    const operation = vi.fn(async () => ({ json: JSON.stringify(reponse) }));
    vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: { MireloNative: { [mobile]: operation } } });
    expect(await appel()).toEqual(reponse);
    expect(operation).toHaveBeenCalledWith(args);
  });

  it('answers without a host', async () => {
    expect(await appel()).toEqual(sansHote);
  });
});

describe('pousserFichesWifi', () => {
  const fiches = { operations: [{ type: 'delete' as const, table: 'projets_vie', id: 'p1' }], tombstones: [] };
  it('sends the records as JSON text to the desktop host; the mobile shell and no host push the snapshot instead', async () => {
    const invoke = vi.fn(async () => '{"ok":true,"revision":4}');
    vi.stubGlobal('__MIRELO__', { core: { invoke } });
    expect(await pousserFichesWifi(fiches)).toBe(true);
    expect(invoke).toHaveBeenCalledWith('maj_fiches_wifi', { deltaJson: JSON.stringify(fiches) });
    vi.unstubAllGlobals();
    vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: { MireloNative: {} } });
    expect(await pousserFichesWifi(fiches)).toBe(false);
    vi.unstubAllGlobals();
    expect(await pousserFichesWifi(fiches)).toBe(false);
  });
});

describe('stopping and revoking', () => {
  it.each([
    ['arreterServeurWifi', () => arreterServeurWifi(), 'arreter_serveur_wifi', {}, 'stopWifiServer'],
    [
      'revoquerSessionWifi',
      () => revoquerSessionWifi('ab12'),
      'revoquer_session_wifi',
      { token: 'ab12' },
      'revokeWifiSession',
    ],
  ] as const)('%s: ok without a host or after the desktop command, the mobile result as is', async (_nom, appel, commande, args, mobile) => {
    expect(await appel()).toEqual({ ok: true });

    const invoke = vi.fn(async () => null);
    vi.stubGlobal('__MIRELO__', { core: { invoke } });
    expect(await appel()).toEqual({ ok: true });
    expect(invoke).toHaveBeenCalledWith(commande, args);
    vi.unstubAllGlobals();

    const operation = vi.fn(async () => ({ ok: true, detail: 1 }));
    vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: { MireloNative: { [mobile]: operation } } });
    expect(await appel()).toEqual({ ok: true, detail: 1 });
    expect(operation).toHaveBeenCalledWith(args);
  });

  it('stops as the mobile shell answers, but never reports a revocation the shell refused', async () => {
    const refus = vi.fn(async () => ({ ok: false }));
    vi.stubGlobal('Capacitor', {
      isNativePlatform: () => true,
      Plugins: { MireloNative: { stopWifiServer: refus, revokeWifiSession: refus } },
    });
    expect(await arreterServeurWifi()).toEqual({ ok: false });
    await expect(revoquerSessionWifi('ab12')).rejects.toThrow("Enregistrement impossible sur l'appareil maître.");
  });
});

describe('lireJournalServeurWifi', () => {
  const evenements = [
    { horodatage_ms: 1, type: 'demarrage', adresse: '', compte: '', detail: 'Partage Wi-Fi local démarré' },
    { horodatage_ms: 2, type: 'blocage', adresse: '192.168.1.31', compte: 'awa', detail: 'Connexion refusée 30 s' },
  ];
  it('parses the desktop list; the mobile shell, no host or any failure give none', async () => {
    const invoke = vi.fn(async () => JSON.stringify(evenements));
    vi.stubGlobal('__MIRELO__', { core: { invoke } });
    expect(await lireJournalServeurWifi()).toEqual(evenements);
    expect(invoke).toHaveBeenCalledWith('journal_serveur_wifi', {});
    for (const reponse of [async () => Promise.reject(new Error('Commande inconnue')), async () => '{}']) {
      vi.stubGlobal('__MIRELO__', { core: { invoke: vi.fn(reponse) } });
      expect(await lireJournalServeurWifi()).toEqual([]);
    }
    vi.unstubAllGlobals();
    vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: { MireloNative: {} } });
    expect(await lireJournalServeurWifi()).toEqual([]);
    vi.unstubAllGlobals();
    expect(await lireJournalServeurWifi()).toEqual([]);
  });
});

describe('failures', () => {
  const rejette = (erreur: unknown) => vi.fn(async () => Promise.reject(erreur));

  it('reads any failure of the status as a stopped server', async () => {
    for (const invoke of [rejette(new Error('panne')), vi.fn(async () => 'pas du JSON')]) {
      vi.stubGlobal('__MIRELO__', { core: { invoke } });
      expect(await lireEtatServeurWifi()).toEqual(etatServeurArrete);
    }
    vi.unstubAllGlobals();
    vi.stubGlobal('Capacitor', {
      isNativePlatform: () => true,
      Plugins: { MireloNative: { wifiServerStatus: rejette('hors service') } },
    });
    expect(await lireEtatServeurWifi()).toEqual(etatServeurArrete);
  });

  it('lets the other failures reach the caller', async () => {
    vi.stubGlobal('__MIRELO__', {
      core: { invoke: rejette(new Error("Impossible d'ouvrir le port Wi-Fi local : adresse déjà utilisée")) },
    });
    await expect(demarrerServeurWifi('{}')).rejects.toThrow("Impossible d'ouvrir le port Wi-Fi local");
    await expect(pousserSnapshotWifi('{')).rejects.toThrow();
    await expect(tirerMutationsWifi()).rejects.toThrow();
    await expect(arreterServeurWifi()).rejects.toThrow();
    await expect(revoquerSessionWifi('t')).rejects.toThrow();

    vi.stubGlobal('__MIRELO__', { core: { invoke: vi.fn(async () => 'pas du JSON') } });
    await expect(tirerMutationsWifi()).rejects.toThrow(SyntaxError);
  });

  it('never hands out the shared stopped status', async () => {
    const etat = await lireEtatServeurWifi();
    etat.sessions.push(session);
    expect(etatServeurArrete.sessions).toEqual([]);
  });
});

import { describe, expect, it, vi } from 'vitest';
import { detecterModeCollaborateur } from './collaborateur';

const INFO = { mode_principal: true, app_nom: 'MIRELO', structure_nom: 'Mon Entreprise', revision: 3 };
const json = (corps: unknown, status = 200) =>
  new Response(JSON.stringify(corps), { status, headers: { 'content-type': 'application/json; charset=utf-8' } });

type Reponse = Response | 'reseau' | 'aucune';

async function detecter(adresse: string, reponse: Reponse, options: { hote?: boolean; marqueur?: boolean } = {}) {
  const fetch = vi.fn(async () => {
    if (reponse === 'reseau') throw new TypeError('Failed to fetch');
    if (reponse === 'aucune') throw new Error('info must not be asked');
    return reponse;
  });
  const resultat = await detecterModeCollaborateur({
    adresse,
    hotePresent: () => options.hote ?? false,
    marqueurPresent: () => options.marqueur ?? false,
    fetch: fetch as unknown as typeof globalThis.fetch,
  });
  return { resultat, fetch };
}

const racine = 'http://192.168.1.20:47820/';
const rejoindre = 'http://192.168.1.20:47820/rejoindre-equipe';
const invite = 'http://192.168.1.20:47820/?invite=%20123456%20';

describe('detecterModeCollaborateur', () => {
  it.each([
    ["owner's window, even with the marker", racine, { hote: true, marqueur: true }],
    ['plain page without the marker', racine, {}],
    ['blank invite parameter', 'http://lan.test/?invite=%20', {}],
  ])('%s: not a collaborator page, info not asked', async (_cas, adresse, options) => {
    const { resultat, fetch } = await detecter(adresse, 'aucune', options);
    expect(resultat).toEqual({ estSecondaire: false });
    expect(fetch).not.toHaveBeenCalled();
  });

  it('asks the info without cache and keeps the server information', async () => {
    const { resultat, fetch } = await detecter(racine, json(INFO), { marqueur: true });
    expect(resultat).toEqual({ estSecondaire: true, serveur: INFO });
    expect(fetch).toHaveBeenCalledWith('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store' });
  });

  it.each([
    ['marker, server info', racine, { marqueur: true }, json(INFO), true],
    ['window host with a join path', rejoindre, { hote: true }, json(INFO), true],
    ['marker, error status', racine, { marqueur: true }, json(INFO, 404), false],
    ['join path, error status', rejoindre, {}, json({}, 500), true],
    ['invite, error status', invite, {}, json({}, 503), true],
    ['invite, HTML answer', invite, {}, new Response('<html>', { headers: { 'content-type': 'text/html' } }), false],
    ['marker, not the owner server', racine, { marqueur: true }, json({ mode_principal: 'true' }), false],
    ['invite, not the owner server', invite, {}, json({ ok: true }), true],
    ['join path, broken JSON', rejoindre, {}, new Response('{', { headers: { 'content-type': 'application/json' } }), true],
    ['marker, network failure', racine, { marqueur: true }, 'reseau', false],
    ['invite, network failure', invite, {}, 'reseau', true],
  ] as const)('%s → %s', async (_cas, adresse, options, reponse, secondaire) => {
    const { resultat } = await detecter(adresse, reponse, options);
    expect(resultat.estSecondaire).toBe(secondaire);
    expect(resultat.inviteParam).toBe(secondaire && adresse === invite ? '123456' : undefined);
  });
});

describe('detecterModeCollaborateur on the page itself', () => {
  it('reads the marker the LAN server injects into the page', async () => {
    const fetch = vi.fn(async () => json(INFO));
    const meta = document.createElement('meta');
    meta.name = 'mirelo-wifi-host';
    meta.content = '1';
    const options = { adresse: racine, hotePresent: () => false, fetch: fetch as unknown as typeof globalThis.fetch };
    expect((await detecterModeCollaborateur(options)).estSecondaire).toBe(false);
    document.head.append(meta);
    try {
      expect((await detecterModeCollaborateur(options)).estSecondaire).toBe(true);
    } finally {
      meta.remove();
    }
  });
});

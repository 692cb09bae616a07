import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, test } from 'vitest';
import { lire, lireJournal, lireTout, utiliserFabrique } from '../core/base';
import { fixerHorloge } from '../core/horloge';
import { verifierJournal } from '../core/journal';
import { structureParDefaut } from '../documents';
import {
  type Compte,
  creerProprietaire,
  effacerSession,
  ecrireSession,
  lireSession,
  MESSAGE_COMPTE_REVOQUE,
  MESSAGE_IDENTIFIANT_INCONNU,
  MESSAGE_IDENTIFIANT_VIDE,
  MESSAGE_PIN_INCORRECT,
  MESSAGE_PIN_INVALIDE,
  RAISON_DEMARRAGE,
  sessionAuDemarrage,
  verifierDeverrouillage,
} from './comptes';
import { hacherSecret } from './secrets';
import { ajouterCompte, PIN_TEST } from './test-outils';

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  sessionStorage.clear();
  fixerHorloge(null);
});

describe('creerProprietaire', () => {
  test('stores the account, the identity and the set-up journal entry; the PIN only as its digest', async () => {
    fixerHorloge(() => Date.parse('2026-02-03T10:00:00.000Z'));
    const structure = { ...structureParDefaut(), nomOrganisme: 'Atelier Béa', signataireNom: 'Awa Béa' };
    const resultat = await creerProprietaire('  Admin  ', '482913', structure);
    if (!resultat.ok) throw new Error(resultat.message);
    const [compte] = await lireTout<Compte>('comptes');
    expect(compte).toEqual(resultat.compte);
    expect(compte).toMatchObject({
      identifiant: 'Admin',
      nom_affiche: 'Admin',
      nom_complet: 'Awa Béa',
      role: 'proprietaire',
      actif: true,
      cree_le: '2026-02-03T10:00:00.000Z',
    });
    expect(compte.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(compte.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(compte.pin_hash_hex).toBe(await hacherSecret('482913', compte.sel_hex));
    expect(JSON.stringify(compte)).not.toContain('482913');
    expect(await lire('parametres', 'structure')).toEqual({ cle: 'structure', valeur: structure });
    const journal = await lireJournal<Record<string, string>>();
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['Admin', 'INITIALISATION', 'appareil_maitre', 'Atelier Béa'],
    ]);
    expect((await verifierJournal()).intact).toBe(true);
  });

  test('without a signatory the full name is the identifiant', async () => {
    const resultat = await creerProprietaire('proprietaire', '000000', structureParDefaut());
    expect(resultat.ok && resultat.compte.nom_complet).toBe('proprietaire');
  });

  test('a failed write stores nothing at all and is reported', async () => {
    // A function cannot be stored: the identity's write fails after the account's.
    const structure = { ...structureParDefaut(), niveaux: [() => 0] } as unknown as ReturnType<typeof structureParDefaut>;
    const resultat = await creerProprietaire('proprietaire', '123456', structure);
    expect(resultat.ok).toBe(false);
    expect(!resultat.ok && resultat.message).toMatch(/^Création du compte impossible : /);
    expect(await lireTout('comptes')).toEqual([]);
    expect(await lireTout('parametres')).toEqual([]);
    expect(await lireJournal()).toEqual([]);
  });
});

describe('verifierDeverrouillage', () => {
  test('refuses in a fixed order; only a wrong PIN empties the PIN field', async () => {
    const comptes = [
      await ajouterCompte({ identifiant: 'Admin' }),
      await ajouterCompte({ identifiant: 'awa', role: 'operateur', actif: false }),
    ];
    const cas: [string, string, string, boolean][] = [
      ['   ', 'abc', MESSAGE_IDENTIFIANT_VIDE, false],
      ['inconnu', '12345', MESSAGE_PIN_INVALIDE, false],
      ['Admin', '12345a', MESSAGE_PIN_INVALIDE, false],
      ['inconnu', PIN_TEST, MESSAGE_IDENTIFIANT_INCONNU, false],
      ['AWA', PIN_TEST, MESSAGE_COMPTE_REVOQUE, false],
      ['Admin', '654321', MESSAGE_PIN_INCORRECT, true],
    ];
    for (const [identifiant, pin, message, viderPin] of cas) {
      expect(await verifierDeverrouillage(comptes, identifiant, pin)).toEqual({ ok: false, message, viderPin });
    }
  });

  test('the identifiant is compared without regard to case; a collaborator on first access unlocks too', async () => {
    const comptes = [
      await ajouterCompte({ identifiant: 'Admin' }),
      await ajouterCompte({ identifiant: 'awa', role: 'operateur', premier_acces: true }, '246810'),
    ];
    expect(await verifierDeverrouillage(comptes, ' admin ', PIN_TEST)).toEqual({ ok: true, compte: comptes[0] });
    expect(await verifierDeverrouillage(comptes, 'AWA', '246810')).toEqual({ ok: true, compte: comptes[1] });
  });

  test('an account with a damaged salt matches no PIN', async () => {
    const compte = await ajouterCompte({ sel_hex: 'zz' });
    expect(await verifierDeverrouillage([compte], 'proprietaire', PIN_TEST)).toMatchObject({
      message: MESSAGE_PIN_INCORRECT,
    });
  });
});

describe('sessionAuDemarrage', () => {
  const compte = (id: string, actif = true) => ({ id, actif }) as Compte;
  const [a, b, revoque] = [compte('a'), compte('b'), compte('r', false)];
  test.each([
    ['no account, whatever the session holds', [], 'a', null, false, ''],
    ['session naming an active account', [a, b], 'b', b, false, ''],
    ['no session', [a, b], null, a, true, RAISON_DEMARRAGE],
    ['session naming an unknown account', [a, b], 'x', a, true, RAISON_DEMARRAGE],
    ['session naming a revoked account', [a, revoque], 'r', a, true, RAISON_DEMARRAGE],
  ] as const)('%s', (_cas, comptes, idSession, courant, verrouille, raison) => {
    expect(sessionAuDemarrage(comptes, idSession)).toEqual({
      compteCourant: courant,
      verrouille,
      raisonVerrouillage: raison,
    });
  });
});

describe('session key', () => {
  test('is written, read and removed in the session storage', () => {
    ecrireSession('id-1');
    expect(sessionStorage.getItem('mirelo-session-uid')).toBe('id-1');
    expect(lireSession()).toBe('id-1');
    effacerSession();
    expect(lireSession()).toBeNull();
  });

  test('storage errors are ignored', () => {
    const enPanne = {
      getItem: () => {
        throw new Error('refusé');
      },
      setItem: () => {
        throw new Error('refusé');
      },
      removeItem: () => {
        throw new Error('refusé');
      },
    };
    expect(lireSession(enPanne)).toBeNull();
    expect(() => ecrireSession('id', enPanne)).not.toThrow();
    expect(() => effacerSession(enPanne)).not.toThrow();
  });
});

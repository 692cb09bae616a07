import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { lireJournal, lireTout, utiliserFabrique } from '../core/base';
import { etatServeurArrete, type EtatServeurWifi } from '../core/hote/wifi';
import { fixerHorloge } from '../core/horloge';
import { EcranEquipe } from './EcranEquipe';
import { creerInvitation } from './invitations';
import { lireInvitations, modifierInvitations } from './relais';

beforeEach(() => utiliserFabrique(new IDBFactory()));
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  fixerHorloge(null);
});

function afficher(
  etatWifi: EtatServeurWifi = { ...etatServeurArrete, sessions: [] },
  onEtatWifi = () => {},
  onPousser = async () => {},
) {
  render(
    <EcranEquipe
      acteur={{ identifiant: 'proprietaire', nom_complet: 'Jean Mbemba' }}
      indicatif="+242"
      etatWifi={etatWifi}
      onEtatWifi={onEtatWifi}
      operationsEnEchec={0}
      versionComptes={0}
      onPousser={onPousser}
      onCycle={async () => {}}
    />,
  );
  const saisir = (libelle: string, valeur: string) =>
    fireEvent.input(screen.getByLabelText(libelle), { target: { value: valeur } });
  return {
    message: () => screen.getByTestId('info-equipe').textContent,
    async creer(nom: string, identifiant: string, mdp = 'initial1', pin = '123456') {
      saisir('Nom complet *', nom);
      saisir('Identifiant *', identifiant);
      saisir('Mot de passe *', mdp);
      saisir('PIN (6 chiffres) *', pin);
      fireEvent.click(screen.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }));
    },
    verifier(code: string) {
      saisir('Code à 6 chiffres', code);
      fireEvent.click(screen.getByRole('button', { name: "Valider l'invitation" }));
    },
  };
}

describe('team screen', () => {
  test('creates a collaborator with salted digests and an invitation; refuses bad input and a taken identifiant', async () => {
    const ecran = afficher();
    await ecran.creer('Awa Diallo', 'awa', 'court', '123456');
    await waitFor(() =>
      expect(ecran.message()).toBe(
        "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
      ),
    );
    await ecran.creer('Awa Diallo', ' Awa ');
    await waitFor(() => expect(ecran.message()).toMatch(/^Collaborateur créé \(premier accès protégé\)\. Invitation \d{6} valable 15 minutes prête\.$/), { timeout: 10_000 });
    const [compte] = await lireTout<Record<string, unknown>>('comptes');
    expect(compte).toMatchObject({ identifiant: 'awa', nom_complet: 'Awa Diallo', role: 'operateur', premier_acces: true, actif: true });
    expect(compte.pin_hash_hex).toMatch(/^[0-9a-f]{64}$/);
    expect(compte.mot_de_passe_hash_hex).not.toBe(compte.pin_hash_hex);
    expect(JSON.stringify(compte)).not.toContain('initial1');
    const [invitation] = await lireInvitations();
    expect(invitation.lien_local).toBe(`${location.origin}/rejoindre-equipe?invite=${invitation.code}`);
    // Sharing is off: no link or QR code a phone could not open, but why, and the way to start it.
    expect(screen.queryByTestId('lien-invitation')).toBeNull();
    expect(screen.queryByTestId('qr-invitation')).toBeNull();
    const sansPartage = screen.getByTestId('invitation-sans-partage');
    expect(sansPartage.textContent).toContain('Le partage Wi-Fi local est arrêté : cette invitation ne peut pas encore servir.');
    expect(within(sansPartage).getByRole('button', { name: 'Démarrer le partage' })).toBeTruthy();
    expect((await lireJournal<{ action: string }>({ sens: 'asc' })).map((e) => e.action)).toEqual(['AJOUT_COLLABORATEUR']);

    await ecran.creer('Autre Awa', 'AWA');
    await waitFor(() => expect(ecran.message()).toBe('Cet identifiant existe déjà sur cet appareil.'));
  });

  test('checks a code by hand: unknown, valid once, then already used', async () => {
    const ecran = afficher();
    await ecran.creer('Awa Diallo', 'awa');
    await waitFor(() => expect(screen.queryByTestId('code-invitation')).not.toBeNull(), { timeout: 10_000 });
    const code = screen.getByTestId('code-invitation').textContent ?? '';
    ecran.verifier(code === '000000' ? '000001' : '000000');
    await waitFor(() => expect(ecran.message()).toBe("Aucun code d'invitation correspondant trouvé sur cet appareil maître."));
    ecran.verifier(code);
    await waitFor(() =>
      expect(ecran.message()).toBe(`Invitation ${code} vérifiée et validée pour Awa Diallo (awa). Ce collaborateur peut se connecter.`),
    );
    ecran.verifier(code);
    await waitFor(() => expect(ecran.message()).toBe('Cette invitation a déjà été utilisée.'));
  });

  test('a revocation the host could not write down is shown as failed and the device stays listed', async () => {
    const session = {
      token: 'ab'.repeat(32),
      compte_id: 'c1',
      identifiant: 'awa',
      nom_complet: 'Awa Diallo',
      role: 'operateur',
      device_label: 'Téléphone',
      cree_le_ms: 1,
      derniere_activite_ms: 2,
      expire_le_ms: 3,
      revoquee: false,
    };
    let ecrit = false;
    const invoke = vi.fn(async (cmd: string) => {
      if (cmd !== 'revoquer_session_wifi') return null;
      if (!ecrit) throw new Error("Enregistrement impossible sur l'appareil maître.");
      return null;
    });
    vi.stubGlobal('__MIRELO__', { core: { invoke } });
    const onEtatWifi = vi.fn();
    const ecran = afficher(
      { actif: true, ip: '192.168.1.20', port: 47820, url_base: 'http://192.168.1.20:47820', sessions: [session], revision: 1 },
      onEtatWifi,
    );
    const revoquer = () => fireEvent.click(screen.getByRole('button', { name: 'Révoquer cet appareil' }));

    revoquer();
    await waitFor(() => expect(ecran.message()).toBe("Enregistrement impossible sur l'appareil maître."));
    expect(onEtatWifi).not.toHaveBeenCalled();
    expect(await lireJournal({ sens: 'asc' })).toEqual([]);

    ecrit = true;
    revoquer();
    await waitFor(() => expect(ecran.message()).toBe('Appareil « awa (Téléphone) » déconnecté et révoqué immédiatement.'));
    expect(onEtatWifi).toHaveBeenCalledWith(expect.objectContaining({ sessions: [] }));
  });

  test('while sharing is on, lists the server events, read again with each status', async () => {
    let evenements = [{ horodatage_ms: Date.now(), type: 'demarrage', adresse: '', compte: '', detail: 'Partage démarré' }];
    const invoke = vi.fn(async (commande: string) => (commande === 'journal_serveur_wifi' ? JSON.stringify(evenements) : 'null'));
    vi.stubGlobal('__MIRELO__', { core: { invoke } });
    const actif: EtatServeurWifi = { ...etatServeurArrete, actif: true, url_base: 'http://192.168.1.20:47820', sessions: [] };
    const ecran = (etatWifi: EtatServeurWifi) => (
      <EcranEquipe
        acteur={{ identifiant: 'proprietaire', nom_complet: 'Jean Mbemba' }}
        indicatif="+242"
        etatWifi={etatWifi}
        onEtatWifi={() => {}}
        operationsEnEchec={0}
        versionComptes={0}
        onPousser={async () => {}}
        onCycle={async () => {}}
      />
    );
    const { rerender } = render(ecran(actif));
    await waitFor(() => expect(screen.getByTestId('table-evenements-serveur').textContent).toContain('Partage démarré'));

    evenements = [...evenements, { horodatage_ms: Date.now(), type: 'blocage', adresse: '192.168.1.31', compte: 'awa', detail: 'Connexion refusée 30 s après 5 échecs' }];
    rerender(ecran({ ...actif, revision: 1 }));
    await waitFor(() => expect(screen.getByTestId('table-evenements-serveur').textContent).toContain('192.168.1.31'));

    rerender(ecran({ ...etatServeurArrete, sessions: [] }));
    await waitFor(() => expect(screen.queryByTestId('table-evenements-serveur')).toBeNull());
  });

  test('lists the invitations with their state; "Annuler" cancels an active one, journalled and pushed', async () => {
    process.env.TZ = 'Africa/Kinshasa';
    const T = Date.UTC(2026, 2, 1, 13, 0);
    fixerHorloge(() => T);
    const faite = (code: string, identifiant: string, il_y_a_min: number) =>
      creerInvitation(`id-${identifiant}`, identifiant, identifiant.toUpperCase(), '', 'http://192.168.1.20:47820', T - il_y_a_min * 60_000, code);
    await modifierInvitations(() => [
      faite('111111', 'awa', 5),
      { ...faite('222222', 'paul', 3), statut: 'reservee' },
      { ...faite('333333', 'nina', 10), statut: 'consommee', utilisee_par: 'nina', utilisee_le_ms: Date.UTC(2026, 2, 1, 12, 52) },
      { ...faite('444444', 'lea', 40), statut: 'consommee' },
      faite('555555', 'marc', 16),
      { ...faite('666666', 'ines', 2), statut: 'annulee' },
    ]);
    vi.stubGlobal('__MIRELO__', { core: { invoke: vi.fn(async () => '[]') } });
    const onPousser = vi.fn(async () => {});
    const ecran = afficher(
      { ...etatServeurArrete, actif: true, url_base: 'http://192.168.1.20:47820', sessions: [] },
      () => {},
      onPousser,
    );
    const etat = (code: string) => within(screen.getByTestId(`invitation-${code}`)).getAllByRole('cell')[2].textContent;
    await waitFor(() => expect(screen.queryByTestId('invitation-666666')).not.toBeNull());
    expect(['111111', '222222', '333333', '444444', '555555', '666666'].map(etat)).toEqual([
      'Active · encore 10 min',
      'Active · encore 12 min',
      'Utilisée par nina le 01/03/2026 à 13:52',
      'Utilisée par lea',
      'Expirée',
      'Annulée',
    ]);
    // Only the active ones can be cancelled.
    expect(screen.getAllByRole('button', { name: /^Annuler l'invitation/ }).map((b) => b.getAttribute('aria-label'))).toEqual([
      "Annuler l'invitation 111111",
      "Annuler l'invitation 222222",
    ]);

    fireEvent.click(screen.getByRole('button', { name: "Annuler l'invitation 222222" }));
    await waitFor(() =>
      expect(ecran.message()).toBe("Invitation 222222 de PAUL annulée : ce code ne permet plus de rejoindre l'équipe."),
    );
    expect(etat('222222')).toBe('Annulée');
    expect((await lireInvitations()).map((i) => i.statut)).toEqual(['active', 'annulee', 'consommee', 'consommee', 'active', 'annulee']);
    expect(onPousser).toHaveBeenCalledTimes(1);
    expect(await lireJournal({ sens: 'asc' })).toMatchObject([{ action: 'ANNULATION_INVITATION', cible: '222222', details: 'paul' }]);
  });

  test('a code checked by hand is listed as used by its collaborator, at that time', async () => {
    process.env.TZ = 'Africa/Kinshasa';
    const T = Date.UTC(2026, 2, 1, 13, 0);
    fixerHorloge(() => T);
    await modifierInvitations(() => [creerInvitation('c1', 'awa', 'Awa Diallo', '', 'http://x', T, '482913')]);
    const ecran = afficher();
    await waitFor(() => expect(screen.queryByTestId('invitation-482913')).not.toBeNull());
    expect(ecran.message()).toBe('');
    expect(screen.getByTestId('info-equipe').className).toBe('mirelo-info-vide');
    ecran.verifier('482913');
    await waitFor(() =>
      expect(within(screen.getByTestId('invitation-482913')).getAllByRole('cell')[2].textContent).toBe(
        'Utilisée par awa le 01/03/2026 à 14:00',
      ),
    );
    expect(screen.getByTestId('info-equipe').className).toBe('mirelo-info');
  });
});

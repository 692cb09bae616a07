import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { utiliserFabrique } from '../core/base';
import type { Compte } from './comptes';
import { EcranVerrouillage } from './EcranVerrouillage';
import { ajouterCompte, PIN_TEST } from './test-outils';

beforeEach(() => utiliserFabrique(new IDBFactory()));
afterEach(cleanup);

function afficher(comptes: Compte[], raisonVerrouillage = '') {
  const connectes: Compte[] = [];
  render(<EcranVerrouillage comptes={comptes} raisonVerrouillage={raisonVerrouillage} onConnecte={(c) => connectes.push(c)} />);
  return {
    connectes,
    compte: () => screen.getByLabelText('Compte *') as HTMLInputElement | HTMLSelectElement,
    pin: () => screen.getByLabelText('Code PIN (6 chiffres) *') as HTMLInputElement,
    bouton: () => screen.getByTestId('bouton-deverrouiller') as HTMLButtonElement,
    message: () => screen.queryByRole('alert')?.textContent ?? null,
  };
}

const saisir = (champ: HTMLInputElement | HTMLSelectElement, valeur: string) =>
  champ instanceof HTMLSelectElement ? fireEvent.change(champ, { target: { value: valeur } }) : fireEvent.input(champ, { target: { value: valeur } });

describe('account field', () => {
  test('one active account: a text field holding its identifiant; the title and default reason', async () => {
    const ecran = afficher([
      await ajouterCompte({ identifiant: 'ancien', actif: false }),
      await ajouterCompte({ identifiant: 'Admin' }),
    ]);
    expect(ecran.compte().tagName).toBe('INPUT');
    expect(ecran.compte().value).toBe('Admin');
    expect(screen.getByRole('heading').textContent).toBe('MIRELO Cap Solveo');
    expect(screen.getByTestId('raison-verrouillage').textContent).toBe('Session verrouillée — Déverrouillage local par PIN');
  });

  test('two active accounts or more: a list of the active ones, the first selected', async () => {
    const ecran = afficher(
      [
        await ajouterCompte({ identifiant: 'revoque', nom_complet: 'Ex Membre', actif: false }),
        await ajouterCompte({ identifiant: 'Admin', nom_complet: 'Awa Béa' }),
        await ajouterCompte({ identifiant: 'koffi', nom_complet: 'Koffi Mensah', role: 'operateur' }),
      ],
      'Session verrouillée manuellement.',
    );
    const liste = ecran.compte() as HTMLSelectElement;
    expect(liste.tagName).toBe('SELECT');
    expect(within(liste).getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Awa Béa (Admin)',
      'Koffi Mensah (koffi)',
    ]);
    expect(liste.value).toBe('Admin');
    expect(screen.getByTestId('raison-verrouillage').textContent).toBe('Session verrouillée manuellement.');
  });
});

test('the PIN field has the focus when the screen shows', async () => {
  const ecran = afficher([await ajouterCompte({ identifiant: 'Admin' })]);
  await waitFor(() => expect(document.activeElement).toBe(ecran.pin()));
});

test('the PIN keeps six digits at most, letters dropped; six dots and the status follow it', async () => {
  const ecran = afficher([await ajouterCompte()]);
  const pleins = () => screen.getByTestId('points-pin').querySelectorAll('.mirelo-acces-point-plein').length;
  const etat = () => screen.getByTestId('etat-pin').textContent;
  expect(ecran.pin().type).toBe('password');
  expect(ecran.pin().placeholder).toBe('••••••');
  expect([etat(), pleins()]).toEqual(['Saisissez vos 6 chiffres', 0]);
  saisir(ecran.pin(), '1a2b3');
  expect(ecran.pin().value).toBe('123');
  expect([etat(), pleins()]).toEqual(['3 / 6 chiffres saisis', 3]);
  saisir(ecran.pin(), '12345678');
  expect(ecran.pin().value).toBe('123456');
  expect([etat(), pleins()]).toEqual(['PIN complet — prêt à déverrouiller', 6]);
});

test('messages come in order; a wrong PIN empties the field; editing either field clears the message', async () => {
  const ecran = afficher([await ajouterCompte({ identifiant: 'Admin' }), await ajouterCompte({ identifiant: 'awa', actif: false })]);
  const essayer = async (identifiant: string, pin: string) => {
    saisir(ecran.compte(), identifiant);
    saisir(ecran.pin(), pin);
    fireEvent.click(ecran.bouton());
    await waitFor(() => expect(ecran.message()).not.toBeNull());
    return ecran.message();
  };
  expect(await essayer(' ', '123')).toBe('Sélectionnez ou saisissez votre identifiant.');
  expect(await essayer('x', '12345')).toBe('Saisissez votre code PIN personnel à 6 chiffres.');
  expect(ecran.pin().value).toBe('12345');
  saisir(ecran.pin(), '123456');
  expect(ecran.message()).toBeNull();
  expect(await essayer('x', '123456')).toBe('Identifiant introuvable sur cet appareil.');
  saisir(ecran.compte(), 'awa');
  expect(ecran.message()).toBeNull();
  expect(await essayer('awa', '123456')).toBe('Ce compte a été révoqué par le Propriétaire.');
  expect(await essayer('Admin', '654321')).toBe('Code PIN incorrect. Veuillez réessayer.');
  expect(ecran.pin().value).toBe('');
  expect(ecran.connectes).toEqual([]);
});

test('while the PIN is checked the button reads "Vérification..." and is disabled; the right PIN unlocks', async () => {
  const admin = await ajouterCompte({ identifiant: 'Admin' });
  const ecran = afficher([admin]);
  saisir(ecran.compte(), 'ADMIN');
  saisir(ecran.pin(), PIN_TEST);
  fireEvent.click(ecran.bouton());
  expect(ecran.bouton().textContent).toBe('Vérification...');
  expect(ecran.bouton().disabled).toBe(true);
  expect(screen.getByTestId('etat-pin').textContent).toBe('Vérification sécurisée…');
  fireEvent.submit(ecran.bouton().form as HTMLFormElement); // ignored: one check at a time
  await waitFor(() => expect(ecran.connectes).toEqual([admin]));
  expect(ecran.message()).toBeNull();
});

import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { StructureOrganisation } from '../documents';
import { AssistantInitialisation } from './AssistantInitialisation';

const CLE = 'mirelo-assistant-draft-v1';

beforeEach(() => localStorage.clear());
afterEach(cleanup);

type Appel = [string, string, StructureOrganisation];

function afficher(reponse: { ok: true } | { ok: false; message: string } = { ok: true }) {
  const appels: Appel[] = [];
  render(
    <AssistantInitialisation
      onTerminer={async (...args) => {
        appels.push(args);
        return reponse;
      }}
    />,
  );
  return appels;
}

const champ = (libelle: string) => screen.getByLabelText(libelle) as HTMLInputElement;
const saisir = (libelle: string, valeur: string) => fireEvent.input(champ(libelle), { target: { value: valeur } });
const cliquer = (nom: string) => fireEvent.click(screen.getByRole('button', { name: nom }));
const brouillon = () => JSON.parse(localStorage.getItem(CLE) ?? 'null');

describe('fields, defaults and steps', () => {
  test('step 1 then step 2 with their defaults; "Précédent" comes back; the submit button is on both', () => {
    afficher();
    expect(screen.getByRole('heading').textContent).toBe('MIRELO Cap Solveo');
    expect(screen.getByText("Initialisation de l'appareil maître")).toBeTruthy();
    expect(champ('Identifiant du Propriétaire *').value).toBe('proprietaire');
    expect(champ('Code PIN personnel (6 chiffres) *').type).toBe('password');
    const pays = screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *') as HTMLSelectElement;
    expect(pays.value).toBe('CG');
    expect(within(pays).getAllByRole('option')).toHaveLength(13);
    expect(pays.selectedOptions[0].textContent).toBe('République du Congo (+242 — FCFA)');
    screen.getByRole('button', { name: 'Créer le compte et démarrer' });

    cliquer('Configurer ma structure');
    expect(champ('Nom de votre structure').value).toBe('');
    expect(champ('Ville de signature').value).toBe('Brazzaville');
    // Step 2's fields are its own, not step 1's inputs reused (the PIN's length limit would stay).
    expect(champ('Ville de signature').hasAttribute('maxlength')).toBe(false);
    expect(champ('Nom complet du signataire').value).toBe('');
    expect(champ('Fonction du signataire').value).toBe('Le Directeur');
    screen.getByRole('button', { name: 'Créer le compte et démarrer' });
    cliquer('Précédent');
    expect(champ('Identifiant du Propriétaire *')).toBeTruthy();
  });

  test('a change of step puts the focus on the new step\'s first field, not on the other step\'s button', () => {
    afficher();
    const suivant = screen.getByRole('button', { name: 'Configurer ma structure' });
    suivant.focus();
    fireEvent.click(suivant);
    // Enter on the focused control must not press "Précédent".
    expect(document.activeElement).toBe(champ('Nom de votre structure'));
    expect(suivant.isConnected).toBe(false);
    const precedent = screen.getByRole('button', { name: 'Précédent' });
    precedent.focus();
    fireEvent.click(precedent);
    expect(document.activeElement).toBe(champ('Identifiant du Propriétaire *'));
  });

  test('both PIN fields keep six digits at most and drop letters; the warning says a lost PIN is lost', () => {
    afficher();
    for (const libelle of ['Code PIN personnel (6 chiffres) *', 'Confirmer le code PIN *']) {
      saisir(libelle, '12a34b5678');
      expect(champ(libelle).value).toBe('123456');
      expect(champ(libelle).type).toBe('password');
      const avertissement = document.getElementById(champ(libelle).getAttribute('aria-describedby') ?? '');
      expect(avertissement?.textContent).toContain('un PIN oublié ne peut pas être récupéré');
    }
  });
});

describe('draft', () => {
  test('is rewritten on every change without the PIN, and restored when the screen opens again', () => {
    afficher();
    saisir('Identifiant du Propriétaire *', 'Admin');
    saisir('Code PIN personnel (6 chiffres) *', '482913');
    saisir('Confirmer le code PIN *', '482913');
    fireEvent.change(screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *'), { target: { value: 'GA' } });
    cliquer('Configurer ma structure');
    saisir('Nom de votre structure', 'Atelier Béa');
    expect(brouillon()).toEqual({
      etape: 2,
      identifiant: 'Admin',
      nomOrganisme: 'Atelier Béa',
      paysCode: 'GA',
      villeSignature: 'Brazzaville',
      signataireNom: '',
      signataireFonction: 'Le Directeur',
    });
    expect(localStorage.getItem(CLE)).not.toContain('482913');

    cleanup();
    afficher();
    expect(champ('Nom de votre structure').value).toBe('Atelier Béa');
    cliquer('Précédent');
    expect(champ('Identifiant du Propriétaire *').value).toBe('Admin');
    expect(champ('Code PIN personnel (6 chiffres) *').value).toBe('');
    expect(champ('Confirmer le code PIN *').value).toBe('');
    expect((screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *') as HTMLSelectElement).value).toBe('GA');
  });
});

describe('submit', () => {
  test.each([
    ['  ', '123456', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['proprietaire', '12345', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['proprietaire', '482913', '482931', 'Les deux PIN ne correspondent pas.'],
  ])('identifiant %j, PIN %j confirmed as %j: "%s", back on step 1, nothing created', async (identifiant, pin, confirmation, message) => {
    const appels = afficher();
    saisir('Identifiant du Propriétaire *', identifiant);
    saisir('Code PIN personnel (6 chiffres) *', pin);
    saisir('Confirmer le code PIN *', confirmation);
    cliquer('Configurer ma structure');
    cliquer('Créer le compte et démarrer');
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(champ('Identifiant du Propriétaire *')).toBeTruthy();
    expect(appels).toEqual([]);
  });

  test('hands over the trimmed identifiant, the PIN and the identity, then removes the draft', async () => {
    const appels = afficher();
    saisir('Identifiant du Propriétaire *', '  Admin ');
    saisir('Code PIN personnel (6 chiffres) *', '482913');
    saisir('Confirmer le code PIN *', '482913');
    fireEvent.change(screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *'), { target: { value: 'CD' } });
    cliquer('Configurer ma structure');
    saisir('Nom de votre structure', ' Atelier Béa ');
    saisir('Nom complet du signataire', 'Awa Béa');
    saisir('Fonction du signataire', '');
    cliquer('Créer le compte et démarrer');
    await waitFor(() => expect(appels).toHaveLength(1));
    const [identifiant, pin, structure] = appels[0];
    expect([identifiant, pin]).toEqual(['Admin', '482913']);
    expect(structure).toMatchObject({
      nomOrganisme: 'Atelier Béa',
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
      villeSignature: 'Brazzaville',
      signataireNom: 'Awa Béa',
      signataireFonction: 'Le Responsable',
    });
    await waitFor(() => expect(localStorage.getItem(CLE)).toBeNull());
  });

  test('a failed creation keeps the screen, its draft and shows the message', async () => {
    afficher({ ok: false, message: 'Création du compte impossible : disque plein' });
    saisir('Code PIN personnel (6 chiffres) *', '482913');
    saisir('Confirmer le code PIN *', '482913');
    saisir('Identifiant du Propriétaire *', 'Admin');
    cliquer('Créer le compte et démarrer');
    expect((await screen.findByRole('alert')).textContent).toBe('Création du compte impossible : disque plein');
    expect(brouillon().identifiant).toBe('Admin');
    expect((screen.getByRole('button', { name: 'Créer le compte et démarrer' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

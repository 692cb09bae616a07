import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { reglages } from '../core/reglages';
import { MODULES } from '../model/definitions';
import { EcranAide } from './EcranAide';
import { EcranAPropos } from './EcranAPropos';

afterEach(cleanup);

/** Every address an element of the screen would load: images, links, frames. */
const adressesChargees = (racine: HTMLElement) =>
  [...racine.querySelectorAll('[src],[href]')].map((e) => e.getAttribute('src') ?? e.getAttribute('href') ?? '');

describe('help', () => {
  function afficher() {
    const ouverts: string[] = [];
    const onOuvrirFormation = vi.fn();
    render(<EcranAide modules={MODULES} onOuvrirModule={(id) => ouverts.push(id)} onOuvrirFormation={onOuvrirFormation} />);
    return { ouverts, onOuvrirFormation };
  }

  test('opens on "Prise en main" with numbered cards and the maker\'s number', () => {
    const { onOuvrirFormation } = afficher();
    expect(screen.getByTestId('sujet-prise-en-main').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('heading', { name: '1. Travail 100 % hors ligne et données locales' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: '2. Sauvegardes chiffrées et sécurité' })).toBeTruthy();
    expect(screen.getByTestId('ecran-aide').textContent).toContain(
      `Assistance WhatsApp : ${reglages.numeroContactWhatsApp}`,
    );
    fireEvent.click(screen.getByTestId('aide-ouvrir-formation'));
    expect(onOuvrirFormation).toHaveBeenCalledOnce();
  });

  test.each(MODULES.map((m) => [m.id, m] as const))('topic %s lists the mandatory fields and opens the module', (id, m) => {
    const { ouverts } = afficher();
    fireEvent.click(screen.getByTestId(`sujet-${id}`));
    expect(screen.getByTestId(`sujet-${id}`).getAttribute('aria-pressed')).toBe('true');
    const obligatoires = m.champs.filter((c) => c.obligatoire).map((c) => c.libelle).join(', ');
    expect(screen.getByTestId('aide-champs-obligatoires').textContent).toBe(
      `Renseignez les champs obligatoires : ${obligatoires}.`,
    );
    fireEvent.click(screen.getByRole('button', { name: `Ouvrir ${m.nom}` }));
    expect(ouverts).toEqual([id]);
  });

  test('loads nothing from outside the application', () => {
    afficher();
    for (const m of MODULES) fireEvent.click(screen.getByTestId(`sujet-${m.id}`));
    expect(adressesChargees(screen.getByTestId('ecran-aide')).filter((a) => /^[a-z]+:/i.test(a))).toEqual([]);
  });
});

describe('About', () => {
  test('shows the public version, the maker\'s details, and loads nothing from outside', () => {
    render(<EcranAPropos />);
    const ecran = screen.getByTestId('ecran-apropos');
    expect(screen.getByTestId('apropos-version').textContent).toBe('Version publique 1.0.1');
    for (const valeur of [reglages.numeroContactWhatsApp, reglages.siteFabricant, reglages.sloganFabricant, reglages.nomManager]) {
      expect(ecran.textContent).toContain(valeur);
    }
    expect(adressesChargees(ecran).filter((a) => /^[a-z]+:/i.test(a))).toEqual([]);
  });
});

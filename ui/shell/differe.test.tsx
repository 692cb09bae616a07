import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, expect, test, vi } from 'vitest';
import { differe, MESSAGE_CHARGEMENT_IMPOSSIBLE } from './differe';

afterEach(cleanup);

test('a screen whose chunk failed to load says so, loads again on "Réessayer" or on its next visit, then shows at once', async () => {
  const Ecran = ({ nom }: { nom: string }) => <h1>{nom}</h1>;
  const charger = vi
    .fn<() => Promise<typeof Ecran>>()
    .mockRejectedValueOnce(new Error('chunk absent'))
    .mockRejectedValueOnce(new Error('réseau coupé'))
    .mockResolvedValue(Ecran);
  const erreur = vi.spyOn(console, 'error').mockImplementation(() => {});
  const Differe = differe(charger);

  render(<Differe nom="Équipe" />);
  expect(screen.getByRole('status').getAttribute('aria-busy')).toBe('true');
  expect((await screen.findByRole('alert')).textContent).toContain(MESSAGE_CHARGEMENT_IMPOSSIBLE);
  fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
  await vi.waitFor(() => expect(charger).toHaveBeenCalledTimes(2));
  await screen.findByRole('alert');
  cleanup();

  render(<Differe nom="Équipe" />);
  expect((await screen.findByRole('heading')).textContent).toBe('Équipe');
  cleanup();

  // Loaded: later visits render in the same pass, without waiting.
  render(<Differe nom="Journal" />);
  expect(screen.getByRole('heading').textContent).toBe('Journal');
  expect(charger).toHaveBeenCalledTimes(3);
  erreur.mockRestore();
});

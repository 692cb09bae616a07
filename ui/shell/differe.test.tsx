import { cleanup, render, screen } from '@testing-library/preact';
import { afterEach, expect, test, vi } from 'vitest';
import { differe } from './differe';

afterEach(cleanup);

test('a screen whose chunk failed to load is loaded again on its next visit, then shows at once', async () => {
  const Ecran = ({ nom }: { nom: string }) => <h1>{nom}</h1>;
  const charger = vi.fn<() => Promise<typeof Ecran>>().mockRejectedValueOnce(new Error('chunk absent')).mockResolvedValue(Ecran);
  const erreur = vi.spyOn(console, 'error').mockImplementation(() => {});
  const Differe = differe(charger);

  render(<Differe nom="Équipe" />);
  await vi.waitFor(() => expect(erreur).toHaveBeenCalled());
  expect(screen.getByRole('status').getAttribute('aria-busy')).toBe('true');
  cleanup();

  render(<Differe nom="Équipe" />);
  expect((await screen.findByRole('heading')).textContent).toBe('Équipe');
  cleanup();

  // Loaded: later visits render in the same pass, without waiting.
  render(<Differe nom="Journal" />);
  expect(screen.getByRole('heading').textContent).toBe('Journal');
  expect(charger).toHaveBeenCalledTimes(2);
  erreur.mockRestore();
});

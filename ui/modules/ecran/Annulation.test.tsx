import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, expect, test, vi } from 'vitest';
import { moduleParId } from '../../model/definitions';
import { useAnnulation } from './Annulation';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const def = moduleParId('module1');

function Banc() {
  const annulation = useAnnulation(def, {
    utilisateur: 'awa',
    formation: false,
    actuelles: () => [],
    onMessage: () => {},
    apresEcriture: () => {},
  });
  const suppression = { type: 'suppression' as const, table: def.table, tombstones: [], remplacees: [] };
  return (
    <div>
      <button type="button" onClick={() => annulation.offrir('supprimé', { ...suppression, fiches: [{ id: 'a' } as never] })}>
        Action
      </button>
      <button type="button" onClick={() => annulation.offrir('rien', { ...suppression, fiches: [] })}>
        Rien
      </button>
      <p>{annulation.bouton('supprimé')}</p>
      <p>{annulation.bouton('autre message')}</p>
    </div>
  );
}

test('"Annuler" shows with its own message only, for 10 seconds, and not for an action that changed nothing', () => {
  vi.useFakeTimers();
  render(<Banc />);
  const annuler = () => screen.queryAllByRole('button', { name: 'Annuler' });
  fireEvent.click(screen.getByRole('button', { name: 'Action' }));
  act(() => {});
  expect(annuler()).toHaveLength(1);
  act(() => {
    vi.advanceTimersByTime(9_900);
  });
  expect(annuler()).toHaveLength(1);
  act(() => {
    vi.advanceTimersByTime(200);
  });
  expect(annuler()).toHaveLength(0);

  fireEvent.click(screen.getByRole('button', { name: 'Action' }));
  act(() => {});
  fireEvent.click(screen.getByRole('button', { name: 'Rien' }));
  act(() => {});
  expect(annuler()).toHaveLength(0);
});

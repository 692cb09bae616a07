import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useRef, useState } from 'preact/hooks';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { Modale, usePiegeFocus } from './Modale';

afterEach(cleanup);

const actif = () => (document.activeElement as HTMLElement | null)?.textContent || document.activeElement?.id;
const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey });

/** A page with an opener and a question dialog, as the deletion dialog is built. */
function Page({ onEchap }: { onEchap?: () => void }) {
  const [ouverte, setOuverte] = useState(false);
  return (
    <div>
      <button type="button" onClick={() => setOuverte(true)}>
        Supprimer
      </button>
      <input id="dehors" />
      {ouverte && (
        <Modale
          titre="Confirmer la suppression"
          testId="modal"
          onEchap={() => {
            onEchap?.();
            setOuverte(false);
          }}
        >
          <input id="motif" />
          <button type="button" data-focus-initial onClick={() => setOuverte(false)}>
            Annuler
          </button>
          <button type="button" disabled>
            Désactivé
          </button>
          <button type="button">Confirmer</button>
        </Modale>
      )}
    </div>
  );
}

function ouvrir() {
  const ouvreur = screen.getByText('Supprimer');
  ouvreur.focus();
  fireEvent.click(ouvreur);
  return screen.getByRole('dialog', { name: 'Confirmer la suppression' });
}

describe('Modale', () => {
  test('takes the focus on its marked control, keeps Tab inside, and Escape gives it back to the opener', () => {
    const onEchap = vi.fn();
    render(<Page onEchap={onEchap} />);
    const dialogue = ouvrir();
    expect(dialogue.getAttribute('aria-modal')).toBe('true');
    expect(actif()).toBe('Annuler');

    screen.getByText('Confirmer').focus();
    tab();
    expect(actif()).toBe('motif'); // the disabled button is skipped, the cycle starts again
    tab(true);
    expect(actif()).toBe('Confirmer');

    // Focus sent outside (a click on the backdrop, a script) comes back in.
    (document.getElementById('dehors') as HTMLInputElement).focus();
    expect(dialogue.contains(document.activeElement)).toBe(true);

    fireEvent.keyDown(document.getElementById('motif') as HTMLElement, { key: 'Escape' });
    expect(onEchap).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(actif()).toBe('Supprimer');
  });

  test('closing by one of its buttons also gives the focus back', () => {
    render(<Page />);
    ouvrir();
    fireEvent.click(screen.getByText('Annuler'));
    expect(actif()).toBe('Supprimer');
  });

  test('without a marked control the first field takes the focus', () => {
    render(
      <Modale titre="Création rapide" testId="m" onEchap={() => {}} actionTitre={<button type="button">Fermer</button>}>
        <input id="premier-champ" />
      </Modale>,
    );
    expect(actif()).toBe('premier-champ');
  });
});

/** A menu whose entry closes it and opens a question in the same render, as the phone row menu does. */
function MenuPuisQuestion() {
  const [etape, setEtape] = useState<'rien' | 'menu' | 'question'>('rien');
  function Menu() {
    const boite = useRef<HTMLDivElement>(null);
    usePiegeFocus(boite, () => setEtape('rien'));
    return (
      <div ref={boite} role="dialog" aria-modal="true" aria-label="Menu">
        <button type="button" onClick={() => setEtape('question')}>
          Entrée
        </button>
      </div>
    );
  }
  return (
    <div>
      <button type="button" onClick={() => setEtape('menu')}>
        ⋮
      </button>
      {etape === 'menu' && <Menu />}
      {etape === 'question' && (
        <Modale titre="Question" testId="q" onEchap={() => setEtape('rien')}>
          <button type="button" data-focus-initial>
            Non
          </button>
        </Modale>
      )}
    </div>
  );
}

test('a dialog opened from another dialog returns the focus to the first opener', () => {
  render(<MenuPuisQuestion />);
  screen.getByText('⋮').focus();
  fireEvent.click(screen.getByText('⋮'));
  expect(actif()).toBe('Entrée');
  fireEvent.click(screen.getByText('Entrée'));
  expect(actif()).toBe('Non');
  fireEvent.keyDown(document.activeElement as HTMLElement, { key: 'Escape' });
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(actif()).toBe('⋮');
});

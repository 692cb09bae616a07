import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fixerHorloge } from '../core/horloge';
import { SaisieDateFr } from './SaisieDateFr';

afterEach(() => {
  cleanup();
  fixerHorloge(null);
});

const MOIS = 'Le mois doit être compris entre 01 et 12.';
const OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';

/** The field inside a form that keeps what it is handed, as the module form does. */
function monter({ initial = '', obligatoire = true, erreurExterne = undefined as string | undefined } = {}) {
  const onChange = vi.fn();
  function Formulaire() {
    const [valeur, setValeur] = useState(initial);
    return (
      <div>
        <SaisieDateFr
          cle="date_debut"
          libelle="Date début"
          valeur={valeur}
          obligatoire={obligatoire}
          erreurExterne={erreurExterne}
          onChange={(texte) => {
            onChange(texte);
            setValeur(texte);
          }}
        />
        <p>ailleurs</p>
      </div>
    );
  }
  render(<Formulaire />);
  const champ = screen.getByTestId('champ-date_debut') as HTMLInputElement;
  const erreur = () => screen.queryByTestId('erreur-date-date_debut')?.textContent ?? '';
  const ouvrir = () => fireEvent.click(screen.getByTestId('calendrier-date_debut'));
  const calendrier = () => screen.queryByRole('dialog', { name: 'Calendrier Date début' });
  const annee = () => (screen.getByRole('combobox', { name: 'Année' }) as HTMLSelectElement).value;
  return { champ, onChange, erreur, ouvrir, calendrier, annee };
}

describe('SaisieDateFr text input', () => {
  it('carries the hint under the field and on the "?" marker of its label', () => {
    render(<SaisieDateFr cle="d" libelle="Date accord" aide="Renseigner : date accord" valeur="" obligatoire={false} onChange={() => {}} />);
    const champ = screen.getByTestId('champ-d');
    expect(champ.closest('.mirelo-date-fr')?.querySelector('.mirelo-formulaire-marque-aide')?.getAttribute('title')).toBe(
      'Renseigner : date accord',
    );
    expect(document.getElementById(champ.getAttribute('aria-describedby') ?? '')?.textContent).toBe('Renseigner : date accord');
  });

  it('is a labelled, masked numeric field', () => {
    const { champ } = monter();
    expect(screen.getByLabelText('Date début *')).toBe(champ);
    expect(champ.getAttribute('inputmode')).toBe('numeric');
    expect(champ.maxLength).toBe(10);
    expect(champ.getAttribute('autocomplete')).toBe('off');
    expect(champ.placeholder).toBe('JJ/MM/AAAA');
    expect(champ.hasAttribute('data-date-fr')).toBe(true);
    expect(screen.getByRole('button', { name: 'Ouvrir le calendrier pour Date début' })).toBeTruthy();
  });

  it.each([
    ['31022026', true, '31/02/2026', "La date 31/02/2026 n'existe pas dans le calendrier."],
    ['29022028', true, '29/02/2028', ''],
    ['32', true, '32', 'Le jour doit être compris entre 01 et 31.'],
    ['1/2/2026', true, '12/20/26', MOIS],
    ['121126', true, '12/11/26', ''],
    ['2026-11-20', true, '20/11/2026', ''],
    ['', true, '', OBLIGATOIRE],
    ['', false, '', ''],
  ])('typing %j (required %s) shows %j and %j at once', (saisi, obligatoire, affiche, message) => {
    const { champ, onChange, erreur } = monter({ initial: '20/11/2026', obligatoire });
    fireEvent.input(champ, { target: { value: saisi } });
    expect(champ.value).toBe(affiche);
    expect(onChange).toHaveBeenLastCalledWith(affiche);
    expect(erreur()).toBe(message);
    expect(champ.getAttribute('aria-invalid')).toBe(message ? 'true' : null);
  });

  it('checks the complete date when the field is left', () => {
    const { champ, erreur } = monter({ erreurExterne: 'Erreur du formulaire' });
    expect(erreur()).toBe('Erreur du formulaire');
    fireEvent.input(champ, { target: { value: '121126' } });
    expect(erreur()).toBe('Erreur du formulaire');
    fireEvent.blur(champ);
    expect(erreur()).toBe('Format attendu : JJ/MM/AAAA (ex. 20/11/2026).');
    fireEvent.input(champ, { target: { value: '' } });
    fireEvent.blur(champ);
    expect(erreur()).toBe(OBLIGATOIRE);
  });

  it('selects the day, month or year under the caret on double-click and on a quick double tap', () => {
    let instant = 1_000_000;
    fixerHorloge(() => instant);
    const { champ } = monter({ initial: '20/11/2026' });
    const selection = () => [champ.selectionStart, champ.selectionEnd];

    champ.setSelectionRange(4, 4);
    fireEvent.dblClick(champ);
    expect(selection()).toEqual([3, 5]);

    champ.setSelectionRange(8, 8);
    fireEvent.touchEnd(champ);
    instant += 400;
    fireEvent.touchEnd(champ);
    expect(selection()).toEqual([8, 8]);
    instant += 319;
    fireEvent.touchEnd(champ);
    expect(selection()).toEqual([6, 10]);
  });
});

describe('SaisieDateFr calendar', () => {
  it('opens on the shown date, with Monday-first weeks, and hands over the picked day', () => {
    const { onChange, ouvrir, calendrier, annee } = monter({ initial: '05/03/2026' });
    ouvrir();
    const dialogue = calendrier();
    expect(dialogue).toBeTruthy();
    expect((screen.getByRole('combobox', { name: 'Mois' }) as HTMLSelectElement).value).toBe('2');
    expect(annee()).toBe('2026');
    // 1 March 2026 is a Sunday.
    expect(dialogue?.querySelectorAll('.mirelo-calendrier-vide')).toHaveLength(6);
    expect(dialogue?.querySelectorAll('.mirelo-calendrier-jour')).toHaveLength(31);
    expect(screen.getByRole('button', { name: '5' }).getAttribute('aria-current')).toBe('date');

    fireEvent.click(screen.getByRole('button', { name: '17' }));
    expect(onChange).toHaveBeenLastCalledWith('17/03/2026');
    expect(calendrier()).toBeNull();
    expect((screen.getByTestId('datepicker-date_debut') as HTMLInputElement).value).toBe('2026-03-17');
  });

  it('steps month by month across years, and stops at the ends of the year list', () => {
    const { ouvrir, annee } = monter({ initial: '05/12/2049' });
    ouvrir();
    const mois = () => (screen.getByRole('combobox', { name: 'Mois' }) as HTMLSelectElement).value;
    const suivant = () => screen.getByRole('button', { name: 'Mois suivant' }) as HTMLButtonElement;
    const precedent = () => screen.getByRole('button', { name: 'Mois précédent' }) as HTMLButtonElement;
    fireEvent.click(suivant());
    expect([mois(), annee()]).toEqual(['0', '2050']);
    fireEvent.click(precedent());
    expect([mois(), annee()]).toEqual(['11', '2049']);
    fireEvent.change(screen.getByRole('combobox', { name: 'Année' }), { target: { value: '2050' } });
    expect(suivant().disabled).toBe(true);
    fireEvent.change(screen.getByRole('combobox', { name: 'Année' }), { target: { value: '1920' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Mois' }), { target: { value: '0' } });
    expect(precedent().disabled).toBe(true);
    expect(suivant().disabled).toBe(false);
  });

  it('opens on today when the text is not a valid date, and keeps the year within 1920-2050', () => {
    fixerHorloge(() => new Date(1935, 5, 15));
    const { ouvrir, annee } = monter({ initial: '31/02/2026' });
    ouvrir();
    expect(annee()).toBe('1935');
    const reculer = screen.getByRole('button', { name: '-10a' });
    expect(reculer.title).toBe('Reculer de 10 ans');
    fireEvent.click(reculer);
    fireEvent.click(reculer);
    expect(annee()).toBe('1920');
    fireEvent.change(screen.getByRole('combobox', { name: 'Année' }), { target: { value: '2045' } });
    fireEvent.click(screen.getByRole('button', { name: '+10a' }));
    expect(annee()).toBe('2050');
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press outside', () => fireEvent.mouseDown(screen.getByText('ailleurs'))],
    ['the back event', () => fireEvent(window, new Event('mirelo-back-cal'))],
    ['Fermer', () => fireEvent.click(screen.getByRole('button', { name: 'Fermer' }))],
    ['the calendar button', () => fireEvent.click(screen.getByTestId('calendrier-date_debut'))],
  ])('closes on %s but not on a press inside', (_, fermer) => {
    const { ouvrir, calendrier } = monter();
    ouvrir();
    fireEvent.mouseDown(screen.getByRole('combobox', { name: 'Mois' }));
    expect(calendrier()).toBeTruthy();
    fermer();
    expect(calendrier()).toBeNull();
  });

  it.each([
    ['a day', () => fireEvent.click(screen.getByRole('button', { name: '17' }))],
    ["Aujourd'hui", () => fireEvent.click(screen.getByRole('button', { name: "Aujourd'hui" }))],
    ['Fermer', () => fireEvent.click(screen.getByRole('button', { name: 'Fermer' }))],
    ['Escape inside it', () => fireEvent.keyDown(screen.getByRole('combobox', { name: 'Année' }), { key: 'Escape' })],
  ])('gives the focus back to the text input when closed by %s', (_, fermer) => {
    const { champ, ouvrir, calendrier } = monter({ initial: '05/03/2026' });
    ouvrir();
    screen.getByRole('combobox', { name: 'Mois' }).focus();
    fermer();
    expect(calendrier()).toBeNull();
    expect(document.activeElement).toBe(champ);
  });

  it("takes today's date, clearing the error", () => {
    fixerHorloge(() => new Date(2026, 10, 20, 9));
    const { champ, onChange, ouvrir, calendrier, erreur } = monter({ initial: '' });
    fireEvent.blur(champ);
    expect(erreur()).toBe(OBLIGATOIRE);
    ouvrir();
    fireEvent.click(screen.getByRole('button', { name: "Aujourd'hui" }));
    expect(onChange).toHaveBeenLastCalledWith('20/11/2026');
    expect(champ.value).toBe('20/11/2026');
    expect(erreur()).toBe('');
    expect(calendrier()).toBeNull();
  });

  it('opens the system picker, falling back to a click, and takes the date it reports', () => {
    const { onChange, ouvrir, calendrier, erreur } = monter();
    const natif = screen.getByTestId('datepicker-date_debut') as HTMLInputElement;
    expect(natif.tabIndex).toBe(-1);
    expect(natif.getAttribute('aria-hidden')).toBe('true');
    natif.showPicker = () => {
      throw new Error('not allowed');
    };
    const clic = vi.fn();
    natif.addEventListener('click', clic);
    ouvrir();
    fireEvent.click(screen.getByRole('button', { name: 'Système' }));
    expect(clic).toHaveBeenCalledOnce();

    fireEvent.change(natif, { target: { value: '1905-07-14' } });
    expect(onChange).toHaveBeenLastCalledWith('14/07/1905');
    expect(erreur()).toBe('');
    expect(calendrier()).toBeNull();
  });
});

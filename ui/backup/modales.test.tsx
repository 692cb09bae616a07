import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { FicheModule } from '../core/fiches';
import type { ConflitSync } from './conflits';
import { ModaleConflitsSync } from './ModaleConflitsSync';
import { EVENEMENT_RETOUR_SAUVEGARDE, ModaleSauvegarde } from './ModaleSauvegarde';

afterEach(cleanup);

/** A promise and its resolver, to hold work in progress. */
function enAttente<T>() {
  let finir!: (v: T) => void;
  const promesse = new Promise<T>((r) => {
    finir = r;
  });
  return { promesse, finir };
}

describe('ModaleSauvegarde', () => {
  const saisir = (texte: string) => fireEvent.input(screen.getByLabelText('Phrase secrète *'), { target: { value: texte } });
  const valider = () => fireEvent.click(screen.getByTestId('valider-sauvegarde'));

  test.each([
    ['export', 'Exporter une sauvegarde chiffrée', 'Chiffrer et enregistrer'],
    ['restauration', 'Restaurer une sauvegarde chiffrée', 'Déchiffrer et restaurer'],
  ] as const)('%s: texts; 5 characters refused before any work; typing clears the error', (mode, titre, bouton) => {
    const onValider = vi.fn();
    render(<ModaleSauvegarde mode={mode} onAnnuler={() => {}} onValider={onValider} />);
    const dialogue = screen.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
    within(dialogue).getByRole('heading', { name: titre });
    within(dialogue).getByText('Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.');
    expect(screen.getByLabelText('Phrase secrète *')).toHaveProperty('type', 'password');
    expect(screen.getByTestId('valider-sauvegarde').textContent).toBe(bouton);
    saisir('abcde');
    valider();
    expect(screen.getByRole('alert').textContent).toBe('La phrase secrète doit contenir au moins 6 caractères.');
    expect(onValider).not.toHaveBeenCalled();
    saisir('abcdef');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('while it runs: one start only, progress shown, neither Annuler, Escape nor back closes it; an error leaves it whole', async () => {
    const travail = enAttente<string | null>();
    let progression: (fait: number, total: number) => void = () => {};
    const onValider = vi.fn((_phrase: string, p: typeof progression) => {
      progression = p;
      return travail.promesse;
    });
    const onAnnuler = vi.fn();
    render(<ModaleSauvegarde mode="restauration" onAnnuler={onAnnuler} onValider={onValider} />);
    saisir('bonne phrase');
    valider();
    valider();
    fireEvent.submit(screen.getByTestId('valider-sauvegarde').closest('form') as HTMLFormElement);
    expect(onValider).toHaveBeenCalledTimes(1);
    expect(onValider.mock.calls[0][0]).toBe('bonne phrase');
    act(() => progression(5000, 10000));
    expect(screen.getByTestId('progression-sauvegarde').textContent).toContain('Écriture des fiches : 5000 / 10000');
    expect(screen.getByRole('button', { name: 'Annuler' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(document, { key: 'Escape' });
    window.dispatchEvent(new Event(EVENEMENT_RETOUR_SAUVEGARDE));
    expect(onAnnuler).not.toHaveBeenCalled();

    await act(async () => travail.finir('Phrase secrète incorrecte ou fichier de sauvegarde invalide.'));
    expect(screen.getByRole('alert').textContent).toBe('Phrase secrète incorrecte ou fichier de sauvegarde invalide.');
    expect(screen.queryByTestId('progression-sauvegarde')).toBeNull();
    expect(screen.getByLabelText('Phrase secrète *')).toHaveProperty('disabled', false);
    window.dispatchEvent(new Event(EVENEMENT_RETOUR_SAUVEGARDE));
    expect(onAnnuler).toHaveBeenCalledTimes(1);
  });
});

const enveloppe = (version: number | undefined, champs: Record<string, unknown>) =>
  ({ id: 'abcdef0123456789', op_uuid: 'o', cree_le: 'c', modifie_le: 'm', version_enregistrement: version, est_exemple: false, est_formation: false, ...champs }) as FicheModule;

describe('ModaleConflitsSync', () => {
  const conflit = (source: 'paquet' | 'wifi', table = 'budget_depenses'): ConflitSync => ({
    table,
    id: 'abcdef0123456789',
    local: enveloppe(2, { designation: 'Ciment', montant: 100, note: null }),
    distant: enveloppe(undefined, { designation: 'Ciment', montant: 250, fournisseur: 'Kone' }),
    source,
  });

  test('nothing when the queue is empty', () => {
    const { container } = render(<ModaleConflitsSync conflits={[]} onResoudre={vi.fn()} onFermer={vi.fn()} />);
    expect(container.innerHTML).toBe('');
  });

  test.each([
    ['paquet', 'budget_depenses', 'Conflit paquet local (.json)', 'Budget'],
    ['wifi', 'table_inconnue', 'Conflit Wi-Fi (HTTP 409)', 'table_inconnue'],
  ] as const)('%s item: title with the count, module, badge, rows without the envelope, differing rows highlighted', (source, table, badge, module) => {
    render(<ModaleConflitsSync conflits={[conflit(source, table), conflit('paquet')]} onResoudre={vi.fn()} onFermer={vi.fn()} />);
    const dialogue = screen.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    within(dialogue).getByRole('heading', { name: 'Conflit de synchronisation (2 restants)' });
    expect(dialogue.textContent).toMatch(new RegExp(`Module : ${module}[^·]* · Fiche abcdef012345 ·`));
    expect(screen.getByTestId('badge-conflit').textContent).toBe(badge);
    const entetes = within(dialogue).getAllByRole('columnheader').map((c) => c.textContent);
    expect(entetes).toEqual(['Champ', 'Ma version locale (v2)', 'Version distante / Maître (v1)']);
    const lignes = within(dialogue)
      .getAllByRole('row')
      .slice(1)
      .map((r) => [...r.children].map((c) => c.textContent).concat(r.classList.contains('mirelo-conflit-difference') ? '≠' : '='));
    const libelle = (cle: string, texte: string) => (table === 'budget_depenses' ? texte : cle);
    expect(lignes).toEqual([
      [libelle('designation', 'Poste ou achat'), 'Ciment', 'Ciment', '='],
      ['montant', '100', '250', '≠'], // no field of that name: its name shows
      ['note', '—', '—', '='],
      [libelle('fournisseur', 'Prestataire'), '—', 'Kone', '≠'],
    ]);
  });

  test('one resolution at a time; "Reporter" calls onFermer', async () => {
    const travail = enAttente<void>();
    const onResoudre = vi.fn(() => travail.promesse);
    const onFermer = vi.fn();
    const file = [conflit('paquet')];
    render(<ModaleConflitsSync conflits={file} onResoudre={onResoudre} onFermer={onFermer} />);
    fireEvent.click(screen.getByRole('button', { name: 'Garder ma version locale' }));
    fireEvent.click(screen.getByRole('button', { name: 'Prendre la version distante' }));
    expect(onResoudre).toHaveBeenCalledTimes(1);
    expect(onResoudre).toHaveBeenCalledWith(file[0], 'local');
    expect(screen.getByRole('button', { name: 'Prendre la version distante' })).toHaveProperty('disabled', true);
    await act(async () => travail.finir());
    expect(screen.getByRole('button', { name: 'Prendre la version distante' })).toHaveProperty('disabled', false);
    fireEvent.click(screen.getByRole('button', { name: 'Reporter' }));
    expect(onFermer).toHaveBeenCalledTimes(1);
  });
});

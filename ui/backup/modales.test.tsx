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

  const confirmer = (texte: string) =>
    fireEvent.input(screen.getByLabelText('Confirmer la phrase secrète *'), { target: { value: texte } });

  test.each([
    ['export', 'Exporter une sauvegarde chiffrée', 'Chiffrer et enregistrer'],
    ['restauration', 'Restaurer une sauvegarde chiffrée', 'Déchiffrer et restaurer'],
  ] as const)('%s: texts, fields and the plain warning', (mode, titre, bouton) => {
    render(<ModaleSauvegarde mode={mode} onAnnuler={() => {}} onValider={vi.fn()} />);
    const dialogue = screen.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
    within(dialogue).getByRole('heading', { name: titre });
    within(dialogue).getByText('Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.');
    expect(screen.getByLabelText('Phrase secrète *')).toHaveProperty('type', 'password');
    expect(screen.getByTestId('valider-sauvegarde').textContent).toBe(bouton);
    // Only a new file needs its passphrase typed twice and the warning that it cannot be recovered.
    expect(screen.queryByLabelText('Confirmer la phrase secrète *')?.getAttribute('type') ?? null).toBe(mode === 'export' ? 'password' : null);
    expect(screen.queryByTestId('avertissement-phrase')?.textContent ?? null).toBe(
      mode === 'export'
        ? "Sans cette phrase secrète, le fichier de sauvegarde ne pourra pas être ouvert : elle n'est enregistrée nulle " +
            'part et personne ne pourra la retrouver.'
        : null,
    );
  });

  test.each([
    ['export', 'abcdefg', 'abcdefg', 'La phrase secrète doit contenir au moins 8 caractères.'],
    ['export', 'abcdefgh', 'abcdefgH', 'Les deux phrases secrètes ne sont pas identiques.'],
    ['export', 'abcdefgh', '', 'Les deux phrases secrètes ne sont pas identiques.'],
    ['export', 'abcdefgh', 'abcdefgh', null],
    // Files made when 6 characters were enough still open.
    ['restauration', 'abcde', undefined, 'La phrase secrète doit contenir au moins 6 caractères.'],
    ['restauration', 'abcdef', undefined, null],
  ] as const)('%s with %j / %j: %s', (mode, phrase, confirmation, erreur) => {
    const onValider = vi.fn(() => new Promise<string | null>(() => {}));
    const onDechiffrer = vi.fn(() => new Promise<string>(() => {}));
    render(<ModaleSauvegarde mode={mode} onAnnuler={() => {}} onDechiffrer={onDechiffrer} onValider={onValider} />);
    saisir(phrase);
    if (confirmation !== undefined) confirmer(confirmation);
    valider();
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(erreur);
    const travail = mode === 'export' ? onValider : onDechiffrer;
    expect(travail).toHaveBeenCalledTimes(erreur ? 0 : 1);
    if (erreur) {
      saisir(`${phrase}x`);
      expect(screen.queryByRole('alert')).toBeNull();
    }
  });

  test('restore: the decrypted file is summarised and nothing is replaced before the go-ahead', async () => {
    const onValider = vi.fn(async () => null);
    const resultats: (string | object)[] = [
      'Phrase secrète incorrecte ou fichier de sauvegarde invalide.',
      {
        exporteLe: '2026-05-02T10:00:00.000Z',
        organisation: 'Coopérative Awa',
        modules: [
          { nom: 'Projets', fiches: 4 },
          { nom: 'Étapes', fiches: null },
        ],
      },
    ];
    const onDechiffrer = vi.fn(async () => resultats.shift() as never);
    render(<ModaleSauvegarde mode="restauration" onAnnuler={() => {}} onDechiffrer={onDechiffrer} onValider={onValider} />);
    saisir('mauvaise phrase');
    valider();
    expect((await screen.findByRole('alert')).textContent).toBe('Phrase secrète incorrecte ou fichier de sauvegarde invalide.');
    expect(screen.queryByTestId('resume-sauvegarde')).toBeNull();

    saisir('bonne phrase');
    valider();
    const resume = await screen.findByTestId('resume-sauvegarde');
    expect(resume.textContent).toMatch(/^Sauvegarde du 02\/05\/2026 à \d\d:00 — Coopérative Awa/);
    expect([...resume.querySelectorAll('li')].map((li) => li.textContent)).toEqual([
      'Projets : 4 fiche(s)',
      'Étapes : absent du fichier, gardé tel quel',
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(onValider).not.toHaveBeenCalled();
    // The harmless answer has the focus: Enter does not replace anything.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Annuler' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remplacer mes données' }));
    await act(async () => {});
    expect(onDechiffrer).toHaveBeenCalledTimes(2);
    expect(onValider).toHaveBeenCalledWith('bonne phrase', expect.any(Function));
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
    local: enveloppe(2, { designation: 'Ciment', montant: 100, note: null, prix_unitaire: 7000 }),
    distant: enveloppe(undefined, { designation: 'Ciment', montant: 250, fournisseur: 'Kone', prix_unitaire: 7000 }),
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
    render(<ModaleConflitsSync conflits={[conflit(source, table), conflit('paquet')]} onResoudre={vi.fn()} onFermer={vi.fn()} devise="CDF" />);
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
      // An amount field reads as amounts do everywhere; a store the module list does not know, as stored.
      table === 'budget_depenses' ? ['Coût unitaire', '7 000 CDF', '7 000 CDF', '='] : ['prix_unitaire', '7000', '7000', '='],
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

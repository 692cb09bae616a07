import { cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AFaire, Echeance } from '../../core/echeances';
import { MODULES } from '../../model/definitions';
import { projetsEnCours } from '../../core/projet';
import { MESSAGE_RIEN_A_FAIRE } from './BlocAFaire';
import { type PropsTableauDeBord, TableauDeBord } from './TableauDeBord';

afterEach(cleanup);

const VIDE = { module1: 0, module2: 0, module3: 0, module4: 0, module5: 0 };

function afficher(changes: Partial<PropsTableauDeBord> = {}) {
  const p: PropsTableauDeBord = {
    nomOrganisme: 'Famille Béa',
    nomPays: 'Congo',
    devise: 'FCFA',
    nomUtilisateur: 'Awa',
    role: 'proprietaire',
    compteurs: { ...VIDE, module2: 3 },
    telephone: false,
    peutChargerExemples: true,
    peutCreer: true,
    aFaire: { retard: [], sept: [], trente: [] },
    onChargerExemples: vi.fn(async () => {}),
    onOuvrirModule: vi.fn(),
    onOuvrirFiche: vi.fn(),
    onOuvrirProjet: vi.fn(),
    onCreerProjet: vi.fn(),
    onOuvrirAide: vi.fn(),
    ...changes,
  };
  render(<TableauDeBord {...p} />);
  return p;
}

const ligne = (id: string, jours: number, groupe: Echeance['groupe'], extra: Partial<Echeance> = {}): Echeance => ({
  moduleId: 'module2',
  id,
  libelle: `Étape ${id}`,
  projet: 'Villa',
  date: '01/01/2027',
  jours,
  exemple: false,
  groupe,
  ...extra,
});

describe('first minutes', () => {
  it('an empty install invites to create the first project beside the examples, and says what each module is for', () => {
    const p = afficher({ compteurs: VIDE });
    const bienvenue = screen.getByTestId('bienvenue');
    fireEvent.click(within(bienvenue).getByRole('button', { name: 'Créer mon premier projet' }));
    expect(p.onCreerProjet).toHaveBeenCalledOnce();
    within(bienvenue).getByRole('button', { name: 'Charger des exemples (5 modules)' });
    const usages = within(screen.getByTestId('usages-modules')).getAllByRole('listitem');
    expect(usages.map((li) => li.textContent)).toEqual(MODULES.map((m) => `${m.nom} : ${m.presentation}`));
    // Nothing due and nothing recorded: no empty "À faire" block on the first screen.
    expect(screen.queryByTestId('a-faire')).toBeNull();
  });

  it('a reader gets what each module is for, without buttons; records hide the welcome card', () => {
    afficher({ compteurs: VIDE, peutCreer: false, peutChargerExemples: false });
    expect(within(screen.getByTestId('bienvenue')).queryAllByRole('button')).toEqual([]);
    cleanup();
    afficher();
    expect(screen.queryByTestId('bienvenue')).toBeNull();
  });
});

describe('"À faire" block', () => {
  it('counts each group in the heading, names record, module, project and delay, and opens the record', () => {
    const aFaire: AFaire = {
      retard: [ligne('a', -3, 'retard')],
      sept: [ligne('b', 0, 'sept', { exemple: true }), ligne('c', 5, 'sept', { moduleId: 'module5', projet: '' })],
      trente: [],
    };
    const p = afficher({ aFaire });
    expect(screen.getByRole('heading', { level: 2, name: /^À faire/ }).textContent).toBe(
      'À faire 1 en retard · 2 sous 7 jours',
    );
    expect(screen.queryByTestId('a-faire-trente')).toBeNull();
    expect(screen.getByTestId('echeance-module2-a').textContent).toBe(
      'Étape a Étapes, jalons et tâches · Villa 01/01/2027 · En retard de 3 jours',
    );
    expect(screen.getByTestId('echeance-module2-b').textContent).toBe(
      "EXEMPLE Étape b Étapes, jalons et tâches · Villa 01/01/2027 · Aujourd'hui",
    );
    expect(screen.getByTestId('echeance-module5-c').textContent).toContain('Démarches, pièces et épargne 01/01/2027');
    fireEvent.click(screen.getByTestId('echeance-module5-c'));
    expect(p.onOuvrirFiche).toHaveBeenCalledWith('module5', 'c');
  });

  it('shows eight lines of a long group, then all of them on demand', () => {
    const retard = Array.from({ length: 11 }, (_, i) => ligne(`r${i}`, -20 + i, 'retard'));
    afficher({ aFaire: { retard, sept: [], trente: [] } });
    const groupe = screen.getByTestId('a-faire-retard');
    expect(within(groupe).getAllByRole('listitem')).toHaveLength(8);
    fireEvent.click(within(groupe).getByRole('button', { name: 'Afficher les 3 autres' }));
    expect(within(groupe).getAllByRole('listitem')).toHaveLength(11);
  });

  it('says so when nothing is due, and tells a read failure apart from nothing due', () => {
    afficher();
    expect(screen.getByTestId('a-faire-vide').textContent).toBe(MESSAGE_RIEN_A_FAIRE);
    cleanup();
    afficher({ aFaire: null, erreurAFaire: 'Lecture des échéances impossible : disque plein' });
    expect(screen.getByRole('alert').textContent).toBe('Lecture des échéances impossible : disque plein');
    expect(screen.queryByTestId('a-faire-vide')).toBeNull();
  });
});

describe('projects under way', () => {
  it('lists unfinished projects of the mode, nearest due date first, six then all, each opening its page', () => {
    const projet = (id: string, date: string, extra = {}) => ({ id, nom_complet: `Projet ${id}`, code_projet: `PRJ-${id}`, statut: 'En cours', date_echeance: date, ...extra });
    const projets = projetsEnCours(
      [
        projet('a', '01/03/2027'),
        projet('b', '15/01/2027'),
        projet('fini', '01/01/2027', { statut: 'Terminé' }),
        projet('formation', '01/01/2027', { est_formation: true }),
        projet('sans-date', ''),
        ...['c', 'd', 'e', 'f', 'g'].map((id, i) => projet(id, `0${i + 1}/06/2027`)),
      ],
      false,
    );
    const p = afficher({ projets });
    const bloc = screen.getByTestId('projets-accueil');
    expect(within(bloc).getByRole('heading').textContent).toBe('Projets en cours (8)');
    expect(within(bloc).getAllByRole('listitem').map((li) => li.textContent?.split(' PRJ')[0])).toEqual(
      ['Projet b', 'Projet a', 'Projet c', 'Projet d', 'Projet e', 'Projet f'],
    );
    fireEvent.click(within(bloc).getByRole('button', { name: 'Afficher les 2 autres' }));
    expect(within(bloc).getAllByRole('listitem').at(-1)?.textContent).toBe('Projet sans-date PRJ-sans-date · En cours ');
    fireEvent.click(screen.getByTestId('projet-accueil-b'));
    expect(p.onOuvrirProjet).toHaveBeenCalledWith('b');
  });
});

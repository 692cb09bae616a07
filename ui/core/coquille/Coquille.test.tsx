import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { ResultatDetection } from '../../lan/collaborateur';
import { MODULES } from '../../modules/definitions';
import { ecrire, lireJournal, ouvrirBase, utiliserFabrique } from '../base';
import { horodatageAffiche } from '../journal/EcranJournal';
import { Coquille } from './Coquille';
import { lireCompteurs } from './demarrage';
import { ModaleProtectionNavigation } from './ModaleProtectionNavigation';

const proprietaire = async (): Promise<ResultatDetection> => ({ estSecondaire: false });

function largeurFenetre(width: number) {
  (window as unknown as { happyDOM: { setViewport(v: object): void } }).happyDOM.setViewport({ width, height: 900 });
}

async function demarrerA(largeur: number) {
  largeurFenetre(largeur);
  render(<Coquille detecter={proprietaire} />);
  return screen.findByTestId('tableau-de-bord');
}

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  localStorage.clear();
  document.documentElement.setAttribute('data-theme', 'clair');
});
afterEach(cleanup);

describe('boot and dashboard', () => {
  test('shows the loading line, then the dashboard with the stored organisation and the session', async () => {
    await ecrire('parametres', {
      cle: 'structure',
      valeur: { nomOrganisme: 'Atelier Béa', paysCode: 'SN', devise: 'FCFA' },
    });
    largeurFenetre(1280);
    render(<Coquille detecter={proprietaire} />);
    expect(screen.getByText('Chargement de MIRELO Cap Solveo...')).toBeTruthy();
    await screen.findByTestId('tableau-de-bord');
    expect(screen.queryByText('Chargement de MIRELO Cap Solveo...')).toBeNull();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Tableau de bord — Atelier Béa');
    expect(screen.getByTestId('ligne-session').textContent).toBe(
      'Sénégal · FCFA · Session : proprietaire (Propriétaire)',
    );
    expect(screen.getByTestId('carte-modules-integres').textContent).toContain('5');
  });

  test('loading the examples fills the counters and hides the button', async () => {
    await demarrerA(1280);
    fireEvent.click(screen.getByRole('button', { name: 'Charger des exemples (5 modules)' }));
    await waitFor(() => expect(screen.getByTestId('carte-total-enregistrements').textContent).toContain('17'));
    expect(MODULES.map((m) => screen.getByTestId(`compteur-${m.id}`).textContent)).toEqual(['4', '4', '3', '3', '3']);
    expect(screen.queryByTestId('bouton-charger-exemples')).toBeNull();
    const journal = await lireJournal<{ utilisateur: string; action: string }>();
    expect(journal.map((e) => [e.utilisateur, e.action])).toEqual([['proprietaire', 'GENERATION_EXEMPLES']]);
  });

  test('training records are not counted, examples are', async () => {
    const [m1, m2] = MODULES;
    await ecrire(m1.table, { id: 'a', est_formation: true, est_exemple: false });
    await ecrire(m1.table, { id: 'b', est_formation: false, est_exemple: true });
    await ecrire(m2.table, { id: 'c', est_formation: false, est_exemple: false });
    expect(await lireCompteurs()).toEqual({ module1: 1, module2: 1, module3: 0, module4: 0, module5: 0 });
  });

  test('a collaborator page gets the join placeholder, not the owner layout', async () => {
    render(<Coquille detecter={async () => ({ estSecondaire: true, inviteParam: '123456' })} />);
    const ecran = await screen.findByTestId('ecran-rejoindre-equipe');
    expect(within(ecran).getByRole('heading').textContent).toBe("Rejoindre l'équipe");
    expect(ecran.textContent).toContain("n'est pas encore disponible");
    expect(screen.queryByTestId('tableau-de-bord')).toBeNull();
    expect(screen.queryByTestId('barre-laterale')).toBeNull();
  });
});

describe('layout by window width', () => {
  test('600 px: bottom bar with three modules and "Plus", no side bar, no theme or settings button', async () => {
    await demarrerA(600);
    const barre = screen.getByTestId('barre-inferieure');
    expect(within(barre).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Projets',
      'Étapes',
      'Budget',
      'Plus',
    ]);
    expect(screen.queryByTestId('barre-laterale')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Changer de thème' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Paramètres' })).toBeNull();
    // "Plus" opens the panel with modules 4 and 5, and closes it again.
    fireEvent.click(within(barre).getByRole('button', { name: 'Plus' }));
    const menu = screen.getByRole('navigation', { name: 'Menu Plus' });
    expect(within(menu).getByTestId('nav-module-module4')).toBeTruthy();
    expect(within(menu).getByTestId('nav-module-module5')).toBeTruthy();
    expect(within(menu).queryByTestId('nav-module-module1')).toBeNull();
    fireEvent.click(within(barre).getByRole('button', { name: 'Plus' }));
    expect(screen.queryByTestId('menu-plus')).toBeNull();
  });

  test('800 px: narrow side bar with short labels and the "Menu principal" button', async () => {
    await demarrerA(800);
    const laterale = screen.getByTestId('barre-laterale');
    expect(within(laterale).getByTestId('nav-module-module1').textContent).toBe('Projets');
    expect(within(laterale).getByTestId('nav-module-module1').title).toBe(MODULES[0].nom);
    expect(screen.queryByTestId('barre-inferieure')).toBeNull();
    expect(screen.getByRole('button', { name: 'Menu principal' }).textContent).toBe('Modules');
    expect(screen.queryByRole('button', { name: 'Masquer menu' })).toBeNull();
  });

  test('1280 px: full side bar that "Masquer menu" hides and "Afficher menu" restores', async () => {
    await demarrerA(1280);
    const laterale = screen.getByTestId('barre-laterale');
    expect(within(laterale).getByTestId('nav-module-module1').textContent).toBe(MODULES[0].nom);
    expect(within(laterale).getByTestId('nav-accueil').getAttribute('aria-current')).toBe('page');
    expect(screen.queryByRole('button', { name: 'Menu principal' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Masquer menu' }));
    expect(screen.queryByTestId('barre-laterale')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Afficher menu' }));
    expect(screen.getByTestId('barre-laterale')).toBeTruthy();
  });

  test('the on-screen keyboard class follows the focus of text fields on narrow windows', async () => {
    await demarrerA(600);
    const champ = document.createElement('input');
    const caseACocher = document.createElement('input');
    caseACocher.type = 'checkbox';
    document.body.append(champ, caseACocher);
    const classe = () => document.documentElement.classList.contains('mirelo-kb-open');
    champ.focus();
    expect(classe()).toBe(true);
    caseACocher.focus();
    await waitFor(() => expect(classe()).toBe(false));
    champ.remove();
    caseACocher.remove();
  });
});

describe('navigation and back', () => {
  test('module 2, then "Aide", then back twice: the module 2 screen, then the dashboard', async () => {
    await demarrerA(800);
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-module-module2'));
    expect(screen.getByTestId('ecran-module').textContent).toContain(MODULES[1].nom);
    fireEvent.click(screen.getByRole('button', { name: 'Menu principal' }));
    fireEvent.click(within(screen.getByTestId('menu-modules')).getByRole('button', { name: 'Aide interactive' }));
    expect(screen.queryByTestId('menu-modules')).toBeNull();
    expect(screen.getByTestId('ecran-aide').textContent).toContain('Aide interactive');
    fireEvent.click(screen.getByRole('button', { name: 'Retour' }));
    expect(screen.getByTestId('ecran-module').textContent).toContain(MODULES[1].nom);
    fireEvent.click(screen.getByRole('button', { name: 'Retour' }));
    await screen.findByTestId('tableau-de-bord');
    // No back button on the dashboard.
    expect(screen.queryByRole('button', { name: 'Retour' })).toBeNull();
  });

  test('back goes to an open date popover first, then to a module screen that handles it', async () => {
    await demarrerA(800);
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-aide'));
    const recus: string[] = [];
    const calendrier = () => recus.push('cal');
    const module = (e: Event) => {
      recus.push('module');
      e.preventDefault();
    };
    window.addEventListener('mirelo-back-cal', calendrier);
    window.addEventListener('mirelo-back-module', module);
    const popover = document.createElement('div');
    popover.setAttribute('role', 'dialog');
    popover.setAttribute('aria-label', 'Calendrier Date de début');
    document.body.append(popover);
    try {
      fireEvent.click(screen.getByRole('button', { name: 'Retour' }));
      popover.remove();
      fireEvent.click(screen.getByRole('button', { name: 'Retour' }));
      expect(recus).toEqual(['cal', 'module']);
      // Both were handled: the screen did not change.
      expect(screen.getByTestId('ecran-aide')).toBeTruthy();
    } finally {
      window.removeEventListener('mirelo-back-cal', calendrier);
      window.removeEventListener('mirelo-back-module', module);
    }
  });

  test('the phone context bar of a secondary screen goes back and home', async () => {
    await demarrerA(600);
    fireEvent.click(screen.getByTestId('bouton-plus'));
    fireEvent.click(within(screen.getByTestId('menu-plus')).getByRole('button', { name: 'À propos' }));
    const barre = screen.getByTestId('barre-contextuelle');
    expect(barre.textContent).toContain('À propos');
    // Secondary screens hide the bottom bar.
    expect(screen.queryByTestId('barre-inferieure')).toBeNull();
    fireEvent.click(within(barre).getByRole('button', { name: 'Accueil' }));
    await screen.findByTestId('tableau-de-bord');
    expect(screen.queryByTestId('barre-contextuelle')).toBeNull();
  });
});

describe('theme', () => {
  test('the header button and the menu entries switch the theme and remember it', async () => {
    await demarrerA(800);
    fireEvent.click(screen.getByRole('button', { name: 'Changer de thème' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('sombre');
    expect(localStorage.getItem('mirelo-theme')).toBe('sombre');
    fireEvent.click(screen.getByRole('button', { name: 'Menu principal' }));
    fireEvent.click(within(screen.getByTestId('menu-modules')).getByRole('button', { name: 'Mode clair' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('clair');
    expect(screen.queryByTestId('menu-modules')).toBeNull();
  });

  test('a stored dark theme applies at start', async () => {
    localStorage.setItem('mirelo-theme', 'sombre');
    await demarrerA(1280);
    expect(document.documentElement.getAttribute('data-theme')).toBe('sombre');
  });
});

describe('journal screen', () => {
  async function ouvrirJournal() {
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-journal'));
    return screen.findByText('GENERATION_EXEMPLES');
  }

  test('lists the newest entries and reports an intact chain, then a tampered entry', async () => {
    await demarrerA(1280);
    fireEvent.click(screen.getByTestId('bouton-charger-exemples'));
    await waitFor(() => expect(screen.queryByTestId('bouton-charger-exemples')).toBeNull());
    await ouvrirJournal();
    const ligne = screen.getAllByRole('row')[1];
    const cellules = within(ligne).getAllByRole('cell').map((c) => c.textContent ?? '');
    expect(cellules[0]).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(cellules.slice(1, 4)).toEqual(['proprietaire', 'GENERATION_EXEMPLES', 'tous_modules']);
    expect(cellules[4]).toMatch(/^[0-9a-f]{12}$/);

    fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    expect((await screen.findByTestId('message-journal')).textContent).toBe('Chaîne SHA-256 intacte (1 entrées).');

    const db = await ouvrirBase();
    const [entree] = await db.getAll('journal');
    await db.put('journal', { ...entree, details: 'nb=99' });
    fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    await waitFor(() =>
      expect(screen.getByTestId('message-journal').textContent).toBe("Anomalie détectée à l'index 0."),
    );

    // An entry stripped of its digest is still listed when the screen is entered again.
    const { hash_courant: _retire, ...sansEmpreinte } = entree;
    await db.put('journal', sansEmpreinte);
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-accueil'));
    await screen.findByTestId('tableau-de-bord');
    await ouvrirJournal();
    expect(within(screen.getAllByRole('row')[1]).getAllByRole('cell')[4].textContent).toBe('');
  });

  test('time stamps show as date and time to the second', () => {
    expect(horodatageAffiche('2026-03-01T08:15:42.123Z')).toBe('2026-03-01 08:15:42');
  });

  test('an empty journal shows only the column headers and verifies as intact with 0 entries', async () => {
    await demarrerA(1280);
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-journal'));
    const table = await screen.findByTestId('table-journal');
    await waitFor(() => expect(table.getAttribute('aria-busy')).toBe('false'));
    expect(within(table).getAllByRole('columnheader').map((c) => c.textContent)).toEqual([
      'Horodatage UTC',
      'Utilisateur',
      'Action',
      'Cible',
      'Empreinte',
    ]);
    expect(within(table).getAllByRole('row')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    expect((await screen.findByTestId('message-journal')).textContent).toBe('Chaîne SHA-256 intacte (0 entrées).');
  });
});

describe('navigation guard dialog', () => {
  test('is a named modal dialog whose safe answer has the focus; Escape keeps the form', () => {
    const reponses: string[] = [];
    render(
      <ModaleProtectionNavigation onContinuer={() => reponses.push('continuer')} onQuitter={() => reponses.push('quitter')} />,
    );
    const dialogue = screen.getByRole('dialog', { name: 'Quitter le formulaire en cours' });
    expect(dialogue.getAttribute('aria-modal')).toBe('true');
    expect(within(dialogue).getByRole('heading').textContent).toBe('Modifications non enregistrées');
    expect(document.activeElement?.textContent).toBe('Continuer la saisie');
    fireEvent.keyDown(dialogue, { key: 'Escape' });
    fireEvent.click(within(dialogue).getByRole('button', { name: 'Quitter sans enregistrer' }));
    expect(reponses).toEqual(['continuer', 'quitter']);
  });
});

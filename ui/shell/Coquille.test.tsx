import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ajouterCompte, ouvrirSessionProprietaire, PIN_TEST } from '../accounts/test-outils';
import type { ResultatDetection } from '../lan';
import { MODULES } from '../model/definitions';
import { ajouterConflits, CLE_CONFLITS, oublierConflitsEnMemoire } from '../backup/conflits';
import { ecrire, lire, lireJournal, lireTout, ouvrirBase, utiliserFabrique } from '../core/base';
import { fixerHorloge } from '../core/horloge';
import { ajouterJournal } from '../core/journal';
import { Coquille } from './Coquille';
import { lireCompteurs } from './demarrage';
import { ModaleProtectionNavigation } from './ModaleProtectionNavigation';

const proprietaire = async (): Promise<ResultatDetection> => ({ estSecondaire: false });

function largeurFenetre(width: number) {
  (window as unknown as { happyDOM: { setViewport(v: object): void } }).happyDOM.setViewport({ width, height: 900 });
}

/** Boots an owner's device whose owner is signed in for this tab, on the dashboard. */
async function demarrerA(largeur: number) {
  await ouvrirSessionProprietaire();
  largeurFenetre(largeur);
  render(<Coquille detecter={proprietaire} />);
  return screen.findByTestId('tableau-de-bord');
}

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  localStorage.clear();
  sessionStorage.clear();
  document.documentElement.setAttribute('data-theme', 'clair');
});
afterEach(() => {
  cleanup();
  fixerHorloge(null);
  vi.unstubAllGlobals();
});

describe('boot and dashboard', () => {
  test('shows the loading line, then the dashboard with the stored organisation and the session', async () => {
    await ecrire('parametres', {
      cle: 'structure',
      valeur: { nomOrganisme: 'Atelier Béa', paysCode: 'SN', devise: 'FCFA' },
    });
    await ouvrirSessionProprietaire({ nom_complet: 'Awa Béa' });
    largeurFenetre(1280);
    render(<Coquille detecter={proprietaire} />);
    expect(screen.getByText('Chargement de MIRELO Cap Solveo...')).toBeTruthy();
    await screen.findByTestId('tableau-de-bord');
    expect(screen.queryByText('Chargement de MIRELO Cap Solveo...')).toBeNull();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Tableau de bord — Atelier Béa');
    expect(screen.getByTestId('ligne-session').textContent).toBe(
      'Sénégal · FCFA · Session : Awa Béa (Propriétaire)',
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

  test('"Créer mon premier projet" opens the projects form', async () => {
    await demarrerA(1280);
    fireEvent.click(screen.getByRole('button', { name: 'Créer mon premier projet' }));
    // The module screen's script loads on this first visit.
    const titre = await screen.findByTestId('titre-formulaire', {}, { timeout: 5000 });
    expect(titre.textContent).toContain('Projet personnel');
  });

  test('with the examples, "À faire" lists what is due and a line opens its record', async () => {
    fixerHorloge(() => new Date(2026, 11, 15, 10));
    await demarrerA(1280);
    fireEvent.click(screen.getByRole('button', { name: 'Charger des exemples (5 modules)' }));
    const etape = await screen.findByTestId('echeance-module2-ex-module2-1', {}, { timeout: 5000 });
    expect(etape.textContent).toBe(
      'EXEMPLE Coulage chaînage haut et pose charpente Étapes, jalons et tâches · Construction Villa Familiale Kintélé 22/12/2026 · Dans 7 jours',
    );
    expect(screen.getByTestId('a-faire-comptes').textContent).toBe('1 sous 7 jours · 1 sous 30 jours');
    fireEvent.click(etape);
    expect((await screen.findByTestId('fiche-designation', {}, { timeout: 5000 })).textContent).toBe('Coulage chaînage haut et pose charpente');
    // The request held for that visit only: the module opened again shows its list.
    fireEvent.click(screen.getByTestId('contexte-module-retour'));
    await screen.findByTestId('ligne-entete-module');
    fireEvent.click(screen.getAllByRole('button', { name: /Accueil/ })[0]);
    fireEvent.click(await screen.findByTestId('acces-module-module2'));
    await screen.findByTestId('ligne-entete-module');
    expect(screen.queryByTestId('fiche-detail')).toBeNull();
  });

  test('training records are not counted, examples are', async () => {
    const [m1, m2] = MODULES;
    await ecrire(m1.table, { id: 'a', est_formation: true, est_exemple: false });
    await ecrire(m1.table, { id: 'b', est_formation: false, est_exemple: true });
    await ecrire(m2.table, { id: 'c', est_formation: false, est_exemple: false });
    expect(await lireCompteurs()).toEqual({ module1: 1, module2: 1, module3: 0, module4: 0, module5: 0 });
  });

  test('a collaborator page gets the join screen with the invitation code, not the owner layout', async () => {
    render(<Coquille detecter={async () => ({ estSecondaire: true, inviteParam: '123456' })} />);
    const ecran = await screen.findByTestId('ecran-rejoindre-equipe');
    expect(within(ecran).getByRole('heading').textContent).toBe("Rejoindre l'équipe");
    expect((screen.getByTestId('wifi-input-code') as HTMLInputElement).value).toBe('123456');
    expect(screen.queryByTestId('tableau-de-bord')).toBeNull();
    expect(screen.queryByTestId('barre-laterale')).toBeNull();
  });
});

describe('set-up, lock and unlock', () => {
  const CLE_SESSION = 'mirelo-session-uid';
  const champ = (libelle: string) => screen.getByLabelText(libelle) as HTMLInputElement;
  const saisir = (libelle: string, valeur: string) => fireEvent.input(champ(libelle), { target: { value: valeur } });
  const raison = () => screen.getByTestId('raison-verrouillage').textContent;

  async function deverrouiller(pin = PIN_TEST) {
    await screen.findByTestId('ecran-verrouillage');
    saisir('Code PIN (6 chiffres) *', pin);
    fireEvent.click(screen.getByRole('button', { name: "Déverrouiller l'application" }));
    return screen.findByTestId('tableau-de-bord', {}, { timeout: 5000 });
  }

  test('a device without accounts opens the set-up, whatever the session storage holds', async () => {
    sessionStorage.setItem(CLE_SESSION, 'compte-proprietaire');
    render(<Coquille detecter={proprietaire} />);
    await screen.findByTestId('ecran-assistant');
    expect(screen.getByTestId('entete').textContent).toBe('MIRELO Cap Solveo');
    expect(screen.queryByTestId('barre-laterale')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Verrouiller la session' })).toBeNull();
  });

  test.each([
    ['no session key', null],
    ['a session key naming no account', 'inconnu'],
    ['a session key naming a revoked account', 'compte-ancien'],
  ])('accounts and %s: the lock screen with the start-up reason, and no session key left', async (_cas, cle) => {
    await ajouterCompte();
    await ajouterCompte({ identifiant: 'ancien', actif: false });
    if (cle) sessionStorage.setItem(CLE_SESSION, cle);
    render(<Coquille detecter={proprietaire} />);
    await screen.findByTestId('ecran-verrouillage');
    expect(raison()).toBe('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.');
    expect(sessionStorage.getItem(CLE_SESSION)).toBeNull();
    expect(screen.queryByTestId('tableau-de-bord')).toBeNull();
  });

  test('an unreadable database shows the lock screen under the error, never a set-up that would add an owner', async () => {
    utiliserFabrique({
      open: () => {
        throw new Error('disque illisible');
      },
    } as unknown as IDBFactory);
    render(<Coquille detecter={proprietaire} />);
    await screen.findByTestId('ecran-verrouillage');
    expect(screen.getByTestId('bandeau-erreur-base').textContent).toBe(
      'Lecture de la base locale impossible : disque illisible',
    );
    expect(screen.queryByTestId('ecran-assistant')).toBeNull();
  });

  test('the set-up creates the owner, signs them in on the dashboard and leaves no trace of the PIN', async () => {
    const PIN = '482913';
    largeurFenetre(1280);
    render(<Coquille detecter={proprietaire} />);
    await screen.findByTestId('ecran-assistant');
    saisir('Identifiant du Propriétaire *', 'Admin');
    saisir('Code PIN personnel (6 chiffres) *', PIN);
    saisir('Confirmer le code PIN *', PIN);
    fireEvent.change(screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *'), { target: { value: 'GA' } });
    fireEvent.click(screen.getByRole('button', { name: 'Configurer ma structure' }));
    saisir('Nom de votre structure', 'Atelier Béa');
    saisir('Nom complet du signataire', 'Awa Béa');
    fireEvent.click(screen.getByRole('button', { name: 'Créer le compte et démarrer' }));
    await screen.findByTestId('tableau-de-bord', {}, { timeout: 5000 });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Tableau de bord — Atelier Béa');
    expect(screen.getByTestId('ligne-session').textContent).toBe('Gabon · FCFA · Session : Awa Béa (Propriétaire)');
    expect(screen.getByRole('button', { name: 'Verrouiller la session' }).title).toBe('Verrouiller (Admin)');
    const [compte] = await lireTout<{ id: string }>('comptes');
    expect(sessionStorage.getItem(CLE_SESSION)).toBe(compte.id);
    expect(localStorage.getItem('mirelo-assistant-draft-v1')).toBeNull();
    const journal = await lireJournal<{ utilisateur: string; action: string }>();
    expect(journal.map((e) => [e.utilisateur, e.action])).toEqual([['Admin', 'INITIALISATION']]);

    const db = await ouvrirBase();
    const traces: string[] = [];
    for (const store of db.objectStoreNames) {
      if (JSON.stringify(await db.getAll(store)).includes(PIN)) traces.push(store);
    }
    for (const stockage of [localStorage, sessionStorage]) {
      for (let i = 0; i < stockage.length; i++) {
        const cle = stockage.key(i) ?? '';
        if (`${cle}=${stockage.getItem(cle)}`.includes(PIN)) traces.push(cle);
      }
    }
    expect(traces).toEqual([]);
  });

  test('the lock button and the menu entry lock; unlocking opens the dashboard whatever was open', async () => {
    await demarrerA(800);
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-module-module2'));
    await screen.findByTestId('ecran-module');
    fireEvent.click(screen.getByRole('button', { name: 'Verrouiller la session' }));
    expect(raison()).toBe('Session verrouillée manuellement.');
    expect(sessionStorage.getItem(CLE_SESSION)).toBeNull();
    expect(screen.queryByTestId('ecran-module')).toBeNull();
    expect(screen.queryByTestId('barre-laterale')).toBeNull();

    await deverrouiller();
    expect(sessionStorage.getItem(CLE_SESSION)).toBe('compte-proprietaire');
    expect(screen.queryByRole('button', { name: 'Retour' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Menu principal' }));
    fireEvent.click(within(screen.getByTestId('menu-modules')).getByRole('button', { name: 'Verrouiller la session' }));
    expect(raison()).toBe('Session verrouillée manuellement.');
    await deverrouiller();
    expect(screen.queryByTestId('menu-modules')).toBeNull();
  });

  test('another active account takes over the device with its own rights; one added since the start is offered', async () => {
    await demarrerA(1280);
    await ajouterCompte({ identifiant: 'koffi', nom_complet: 'Koffi Mensah', role: 'operateur' }, '246810');
    fireEvent.click(screen.getByRole('button', { name: 'Verrouiller la session' }));
    const compte = (await screen.findByRole('option', { name: 'Koffi Mensah (koffi)' })).closest('select');
    fireEvent.change(compte as HTMLSelectElement, { target: { value: 'koffi' } });
    await deverrouiller('246810');
    expect(screen.getByTestId('ligne-session').textContent).toContain('Session : Koffi Mensah (Opérateur)');
    expect(screen.getByRole('button', { name: 'Verrouiller la session' }).title).toBe('Verrouiller (koffi)');
    expect(screen.queryByRole('button', { name: 'Paramètres' })).toBeNull();
    expect(within(screen.getByTestId('barre-laterale')).queryByTestId('nav-journal')).toBeNull();
  });

  test('15 minutes in the background lock the session when the page shows again', async () => {
    let instant = Date.parse('2026-03-01T08:00:00.000Z');
    fixerHorloge(() => instant);
    let cachee = false;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => cachee });
    try {
      await demarrerA(1280);
      const basculer = (valeur: boolean) => {
        cachee = valeur;
        document.dispatchEvent(new Event('visibilitychange'));
      };
      // The watch starts with the effects that follow the first paint: try until it is there.
      await waitFor(() => {
        basculer(true);
        instant += 15 * 60_000;
        basculer(false);
        screen.getByTestId('ecran-verrouillage');
      });
      expect(raison()).toBe('Verrouillage automatique après 15 minutes en arrière-plan.');
      expect(sessionStorage.getItem(CLE_SESSION)).toBeNull();
    } finally {
      delete (document as { hidden?: boolean }).hidden;
    }
  });
});

describe('settings screen', () => {
  const guarde = () => screen.queryByRole('dialog', { name: 'Quitter le formulaire en cours' });
  async function saisirNom(nom: string) {
    fireEvent.click(screen.getByRole('button', { name: 'Paramètres' }));
    fireEvent.input(await screen.findByTestId('param-nom-org'), { target: { value: nom } });
  }
  const titre = () => screen.getByTestId('titre-tableau-de-bord').textContent;
  const versAccueil = () => fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-accueil'));

  test('display preferences apply at once and are stored for the signed-in account', async () => {
    await demarrerA(1280);
    fireEvent.click(screen.getByRole('button', { name: 'Paramètres' }));
    fireEvent.input(await screen.findByTestId('slider-hauteur-champs'), { target: { value: '50' } });
    await waitFor(() =>
      expect(document.documentElement.style.getPropertyValue('--mirelo-field-height')).toBe('50px'),
    );
    expect(JSON.parse(localStorage.getItem('mirelo-form-affichage-compte-proprietaire') ?? '{}').hauteurChampPx).toBe(50);
    // Not a form edit: leaving is not guarded.
    versAccueil();
    await screen.findByTestId('tableau-de-bord');
  });

  test('an unsaved name reaches the dashboard only once saved; leaving before asks through the guard', async () => {
    await demarrerA(1280);
    await saisirNom('Atelier Béa');
    versAccueil();
    const dialogue = guarde();
    expect(dialogue).not.toBeNull();
    fireEvent.click(within(dialogue as HTMLElement).getByRole('button', { name: 'Continuer la saisie' }));
    expect(guarde()).toBeNull();
    expect((screen.getByTestId('param-nom-org') as HTMLInputElement).value).toBe('Atelier Béa');

    versAccueil();
    fireEvent.click(screen.getByRole('button', { name: 'Quitter sans enregistrer' }));
    await screen.findByTestId('tableau-de-bord');
    expect(titre()).toBe('Tableau de bord — Mon Entreprise');

    await saisirNom('Atelier Béa');
    fireEvent.click(screen.getByTestId('btn-sauver-structure'));
    await screen.findByText('Identité et préférences documentaires enregistrées.');
    versAccueil();
    await screen.findByTestId('tableau-de-bord');
    expect(guarde()).toBeNull();
    expect(titre()).toBe('Tableau de bord — Atelier Béa');
  });

  test('the back button goes through the guard too', async () => {
    await demarrerA(800);
    await saisirNom('Atelier Béa');
    fireEvent.click(screen.getByTestId('bouton-retour'));
    expect(guarde()).not.toBeNull();
    expect(screen.getByTestId('ecran-parametres')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Quitter sans enregistrer' }));
    await screen.findByTestId('tableau-de-bord');
    expect(titre()).toBe('Tableau de bord — Mon Entreprise');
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
    expect((await screen.findByTestId('ecran-module')).textContent).toContain(MODULES[1].nom);
    fireEvent.click(screen.getByRole('button', { name: 'Menu principal' }));
    fireEvent.click(within(screen.getByTestId('menu-modules')).getByRole('button', { name: 'Aide interactive' }));
    expect(screen.queryByTestId('menu-modules')).toBeNull();
    expect((await screen.findByTestId('ecran-aide')).textContent).toContain('Aide interactive');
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
    await screen.findByTestId('ecran-aide');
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

  test("the signed-in account gets its own theme back, whatever the device's last theme", async () => {
    localStorage.setItem('mirelo-theme', 'clair');
    localStorage.setItem('mirelo-theme-compte-proprietaire', 'sombre');
    await demarrerA(1280);
    expect(document.documentElement.getAttribute('data-theme')).toBe('sombre');
    expect(localStorage.getItem('mirelo-theme')).toBe('sombre');
  });
});

describe('journal screen', () => {
  async function ouvrirJournal() {
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-journal'));
    return screen.findByText('Exemples chargés');
  }

  test('lists the newest entries numbered by chain position, so a reported anomaly names its row', async () => {
    for (const cible of ['premiere', 'deuxieme']) await ajouterJournal('proprietaire', 'ESSAI', cible, '');
    await demarrerA(1280);
    fireEvent.click(screen.getByTestId('bouton-charger-exemples'));
    await waitFor(() => expect(screen.queryByTestId('bouton-charger-exemples')).toBeNull());
    await ouvrirJournal();
    const lignes = () =>
      screen.getAllByTestId('entree-journal').map((l) => within(l).getAllByRole('cell').map((c) => c.textContent ?? ''));
    const [ligne] = lignes();
    expect(ligne[0]).toBe('2');
    expect(ligne[1]).toMatch(/^\d\d\/\d\d\/\d{4} \d\d:\d\d:\d\d$/);
    expect(ligne.slice(2, 5)).toEqual(['proprietaire', 'Exemples chargés', 'Tous les modules']);
    expect(ligne[5]).toMatch(/^[0-9a-f]{12}$/);
    expect(lignes().map((l) => [l[0], l[4]])).toEqual([['2', 'Tous les modules'], ['1', 'deuxieme'], ['0', 'premiere']]);
    expect(screen.getAllByTestId('detail-journal')[0].textContent).toMatch(
      /^Valeurs enregistrées \(UTC\) : \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z · proprietaire · GENERATION_EXEMPLES · tous_modules · nb=17$/,
    );

    fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    expect((await screen.findByTestId('message-journal')).textContent).toBe('Chaîne SHA-256 intacte (3 entrées).');

    const db = await ouvrirBase();
    const entree = (await db.getAll('journal')).find((e) => e.cible === 'deuxieme');
    await db.put('journal', { ...entree, details: 'modifié' });
    fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    await waitFor(() =>
      expect(screen.getByTestId('message-journal').textContent).toBe("Anomalie détectée à l'index 1."),
    );
    expect(lignes().find((l) => l[0] === '1')?.[4]).toBe('deuxieme');

    // An entry stripped of its digest is still listed when the screen is entered again.
    const { hash_courant: _retire, ...sansEmpreinte } = entree;
    await db.put('journal', sansEmpreinte);
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-accueil'));
    await screen.findByTestId('tableau-de-bord');
    await ouvrirJournal();
    expect(lignes()[1][5]).toBe('');
    // Loading the examples and drawing the journal twice takes seconds on a busy machine.
  }, 20_000);


  test('an empty journal shows only the column headers and verifies as intact with 0 entries', async () => {
    await demarrerA(1280);
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-journal'));
    const table = await screen.findByTestId('table-journal');
    await waitFor(() => expect(table.getAttribute('aria-busy')).toBe('false'));
    expect(within(table).getAllByRole('columnheader').map((c) => c.textContent)).toEqual([
      'Index',
      'Date et heure',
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

describe('LAN conflicts in a collaborator page', () => {
  test('a 409 opens the one conflict dialog; Back drops it unsent; keeping the local version sends it forced; its message stays on its screen', async () => {
    const distant = { id: 'p1', version_enregistrement: 4, designation: 'Du maître' };
    const local = { id: 'p1', version_enregistrement: 3, designation: 'Du collaborateur' };
    const mutations: Record<string, unknown>[] = [];
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      if (url === '/api/wifi/mutate') {
        const op = JSON.parse(String(init?.body));
        mutations.push(op);
        if (!op.force) return new Response(JSON.stringify({ ok: false, current: distant }), { status: 409 });
      }
      const compte = { id: 'c', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur' };
      return new Response(JSON.stringify({ ok: true, compte, tables: { budget_depenses: [distant] } }), { status: 200 });
    });
    const enAttente = () =>
      localStorage.setItem(
        'mirelo-wifi-offline-queue',
        JSON.stringify([{ op_uuid: 'op-1', type: 'upsert', table: 'budget_depenses', record: local, cree_le: 'x' }]),
      );
    sessionStorage.setItem('mirelo-wifi-secondary-token', 'jeton');
    enAttente();
    render(<Coquille detecter={async () => ({ estSecondaire: true })} />);
    await screen.findByTestId('banniere-wifi-secondaire');
    const conflit = async () => {
      fireEvent.click(screen.getByTestId('btn-sync-wifi-maintenant'));
      const dialogue = await screen.findByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
      expect(within(dialogue).getByTestId('badge-conflit').textContent).toBe('Conflit Wi-Fi (HTTP 409)');
      return dialogue;
    };

    await conflit();
    window.dispatchEvent(new PopStateEvent('popstate'));
    await waitFor(() => expect(screen.queryByTestId('modal-conflits-sync')).toBeNull());
    expect(mutations.map((m) => m.force)).toEqual([false]);

    enAttente();
    fireEvent.click(within(await conflit()).getByRole('button', { name: 'Garder ma version locale' }));
    await waitFor(() =>
      expect(screen.getByTestId('message-sync').textContent).toContain('Conflit résolu sur p1 (version locale conservée).'),
    );
    expect(screen.queryByTestId('modal-conflits-sync')).toBeNull();
    expect(mutations.at(-1)).toMatchObject({ force: true, base_version: 4, record: { designation: 'Du collaborateur' } });

    // The message belongs to the screen it was given on: the next screen opens without it.
    fireEvent.click(screen.getByRole('button', { name: 'Guide interactif' }));
    await waitFor(() => expect(screen.queryByTestId('message-sync')).toBeNull());
  });
});

describe('package conflicts put off', () => {
  const fiche = (montant: number) => ({
    id: `c-${montant}`,
    version_enregistrement: 2,
    designation: 'Ciment',
    prix_unitaire: montant,
  });
  const item = (montant: number) => ({
    table: 'budget_depenses',
    id: `c-${montant}`,
    local: fiche(montant),
    distant: { ...fiche(montant), prix_unitaire: montant + 500 },
    source: 'paquet',
  });

  test('kept from an earlier run, they wait on the team screen; "Reporter" hides them and keeps them', async () => {
    oublierConflitsEnMemoire();
    await ecrire('meta', { cle: CLE_CONFLITS, valeur: [item(7000), item(9000)] });
    await ecrire('parametres', { cle: 'structure', valeur: { nomOrganisme: 'Atelier', paysCode: 'CD', devise: 'CDF' } });
    await demarrerA(1280);
    // Not thrown in the owner's face at start-up.
    expect(screen.queryByTestId('modal-conflits-sync')).toBeNull();
    fireEvent.click(within(screen.getByTestId('barre-laterale')).getByTestId('nav-equipe'));
    const badge = await screen.findByTestId('badge-conflits', {}, { timeout: 5000 });
    expect(badge.textContent).toBe('2 conflit(s) à arbitrer');

    fireEvent.click(badge);
    const dialogue = await screen.findByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    within(dialogue).getByRole('heading', { name: 'Conflit de synchronisation (2 restants)' });
    const ligne = within(dialogue).getByRole('rowheader', { name: 'Coût unitaire' }).closest('tr') as HTMLElement;
    expect([...ligne.querySelectorAll('td')].map((c) => c.textContent)).toEqual(['7 000 CDF', '7 500 CDF']);

    fireEvent.click(within(dialogue).getByRole('button', { name: 'Reporter' }));
    await waitFor(() => expect(screen.queryByTestId('modal-conflits-sync')).toBeNull());
    expect(screen.getByTestId('badge-conflits').textContent).toBe('2 conflit(s) à arbitrer');
    expect(((await lire<{ valeur: unknown[] }>('meta', CLE_CONFLITS))?.valeur ?? []).length).toBe(2);

    // A conflict that arrives now (a package just imported) shows the dialog again at once.
    await act(async () => {
      await ajouterConflits([item(11000) as never]);
    });
    await screen.findByRole('heading', { name: 'Conflit de synchronisation (3 restants)' });
  });
});

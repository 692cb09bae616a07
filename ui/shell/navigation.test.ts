import { describe, expect, it } from 'vitest';
import { droitsDuRole } from '../model/roles';
import type { IdEcran } from './ecrans';
import {
  type ActionNavigation,
  type ContexteDroits,
  basculerMenuModules,
  basculerMenuPlus,
  depiler,
  type EtatNavigation,
  ecranAutorise,
  etapeRetour,
  etatNavigationInitial,
  fixerFormulaireModifie,
  fixerModeFormation,
  fixerVueModule,
  naviguer,
  repondreGarde,
} from './navigation';

const proprietaire: ContexteDroits = { droits: droitsDuRole('proprietaire'), modeCollaborateur: false };
const module = (moduleId: string): ActionNavigation => ({ type: 'module', moduleId });
const ecran = (e: IdEcran, reinitialiser?: boolean): ActionNavigation => ({ type: 'ecran', ecran: e, reinitialiser });

function parcourir(actions: ActionNavigation[], depart = etatNavigationInitial()): EtatNavigation {
  return actions.reduce((etat, action) => naviguer(etat, action, proprietaire), depart);
}

describe('naviguer and depiler', () => {
  it('goes back through module 2 → Aide to the module-2 list, then the dashboard', () => {
    let etat = parcourir([module('module2'), ecran('aide')]);
    etat = fixerVueModule(etat, 'fiche');
    etat = depiler(etat);
    expect(etat).toMatchObject({ ecran: 'module', moduleId: 'module2', vueModule: 'liste', historique: [{ ecran: 'accueil' }] });
    etat = depiler(etat);
    expect(etat).toMatchObject({ ecran: 'accueil', historique: [] });
    // On the dashboard with nothing left, back does nothing at all.
    expect(depiler(etat)).toBe(etat);
  });

  it.each([
    ['from a menu', ecran('accueil')],
    ['with the reset flag', ecran('formation', true)],
  ])('empties the history when opening a screen %s', (_cas, action) => {
    const etat = parcourir([module('module1'), ecran('aide'), module('module3'), action]);
    expect(etat.historique).toEqual([]);
    const apres = depiler(etat);
    expect(apres.ecran).toBe('accueil');
    expect(depiler(apres)).toBe(apres);
  });

  it('goes back from a project page to the sheet it was opened from, or to the dashboard', () => {
    let etat = parcourir([module('module1')]);
    etat = fixerVueModule(etat, 'fiche');
    etat = naviguer(etat, { type: 'projet', projetId: 'p1', depuisFiche: 'p1' }, proprietaire);
    expect(etat).toMatchObject({ ecran: 'projet', projetId: 'p1', ficheARouvrir: null });
    // A record opened from the page, then back twice: the page, then the project's sheet again.
    etat = parcourir([module('module2')], etat);
    etat = depiler(etat);
    expect(etat).toMatchObject({ ecran: 'projet', projetId: 'p1' });
    etat = depiler(etat);
    expect(etat).toMatchObject({ ecran: 'module', moduleId: 'module1', ficheARouvrir: 'p1' });
    // Another project's page is a new location; from the dashboard, back returns there.
    etat = parcourir([ecran('accueil'), { type: 'projet', projetId: 'p1' }, { type: 'projet', projetId: 'p2' }]);
    expect(etat.historique).toEqual([{ ecran: 'accueil' }, { ecran: 'projet', projetId: 'p1' }]);
    expect(depiler(depiler(etat))).toMatchObject({ ecran: 'accueil', ficheARouvrir: null });
  });

  it('records the same module opened twice in a row once', () => {
    const etat = parcourir([module('module2'), module('module2'), ecran('aide'), ecran('aide')]);
    expect(etat.historique).toEqual([{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module2' }]);
  });

  it('keeps the last 40 locations after 45 navigations', () => {
    // Distinct ids make each location recognisable; the state does not check them.
    let etat = parcourir(Array.from({ length: 45 }, (_, i) => module(`m${i + 1}`)));
    expect(etat.historique).toHaveLength(40);
    const visites: string[] = [];
    while (etat.ecran !== 'accueil') {
      etat = depiler(etat);
      visites.push(etat.ecran === 'module' ? etat.moduleId : etat.ecran);
    }
    // m44 back to m5, then the dashboard because the stack ran out (m1 to m4 were dropped).
    expect(visites).toEqual([...Array.from({ length: 40 }, (_, i) => `m${44 - i}`), 'accueil']);
  });

  it('resets the module view, the dirty flag and both menus, and keeps training mode', () => {
    let etat = fixerModeFormation(basculerMenuPlus(etatNavigationInitial()), true);
    etat = naviguer(etat, module('module4'), proprietaire);
    etat = fixerVueModule(etat, 'formulaire');
    etat = naviguer(basculerMenuModules(etat), ecran('apropos'), proprietaire);
    expect(etat).toMatchObject({
      ecran: 'apropos',
      moduleId: 'module4',
      vueModule: 'liste',
      menuModulesOuvert: false,
      menuPlusOuvert: false,
      modeFormation: true,
    });
  });
});

describe('rights', () => {
  const administration: IdEcran[] = ['parametres', 'equipe', 'journal'];
  it.each([
    ['proprietaire', false, ['parametres', 'equipe', 'journal']],
    ['gestionnaire', false, ['journal']],
    ['operateur', false, []],
    ['lecteur', false, []],
    ['inconnu', false, []],
    [undefined, false, []],
    ['proprietaire', true, []],
    ['gestionnaire', true, []],
  ] as const)('%s (collaborator %s) may open %j', (role, modeCollaborateur, permis) => {
    const ctx = { droits: droitsDuRole(role), modeCollaborateur };
    expect(administration.filter((e) => ecranAutorise(e, ctx))).toEqual(permis);
    const depart = etatNavigationInitial();
    for (const e of administration) {
      const apres = naviguer(depart, ecran(e), ctx);
      if (permis.includes(e as never)) expect(apres.ecran).toBe(e);
      else expect(apres).toBe(depart);
    }
    // Everything else stays open to everyone.
    expect(naviguer(depart, ecran('aide'), ctx).ecran).toBe('aide');
  });

  it('skips locations the signed-in user may no longer open when going back', () => {
    const etat = parcourir([ecran('equipe'), ecran('journal'), ecran('aide')]);
    const lecteur = { droits: droitsDuRole('lecteur'), modeCollaborateur: false };
    expect(depiler(etat, lecteur)).toMatchObject({ ecran: 'accueil', historique: [] });
  });
});

describe('unsaved-changes guard', () => {
  function formulaireEnCours(): EtatNavigation {
    let etat = parcourir([ecran('aide'), module('module1')]);
    etat = fixerVueModule(etat, 'formulaire');
    return fixerFormulaireModifie(basculerMenuModules(etat), true);
  }

  it('keeps the action pending and closes the menus', () => {
    const etat = naviguer(formulaireEnCours(), ecran('equipe'), proprietaire);
    expect(etat).toMatchObject({
      ecran: 'module',
      vueModule: 'formulaire',
      formulaireModifie: true,
      navigationEnAttente: { type: 'ecran', ecran: 'equipe' },
      menuModulesOuvert: false,
    });
  });

  it('"Continuer la saisie" keeps the form, "Quitter sans enregistrer" opens the screen', () => {
    const enAttente = naviguer(formulaireEnCours(), ecran('equipe'), proprietaire);
    const rester = repondreGarde(enAttente, false, proprietaire);
    expect(rester).toMatchObject({ ecran: 'module', vueModule: 'formulaire', formulaireModifie: true, navigationEnAttente: null });
    const quitter = repondreGarde(enAttente, true, proprietaire);
    expect(quitter).toMatchObject({ ecran: 'equipe', formulaireModifie: false, navigationEnAttente: null, vueModule: 'liste' });
    expect(quitter.historique).toEqual([{ ecran: 'accueil' }, { ecran: 'aide' }, { ecran: 'module', moduleId: 'module1' }]);
    expect(repondreGarde(quitter, true, proprietaire)).toBe(quitter);
  });

  it('refuses a forbidden screen before asking', () => {
    const lecteur = { droits: droitsDuRole('lecteur'), modeCollaborateur: false };
    const formulaire = formulaireEnCours();
    expect(naviguer(formulaire, ecran('equipe'), lecteur)).toBe(formulaire);
  });

  it('guards the settings form too, going back included; leaving pops the history', () => {
    const parametres = fixerFormulaireModifie(parcourir([module('module2'), ecran('parametres')]), true);
    const enAttente = naviguer(parametres, { type: 'retour' }, proprietaire);
    expect(enAttente).toMatchObject({ ecran: 'parametres', navigationEnAttente: { type: 'retour' } });
    expect(repondreGarde(enAttente, true, proprietaire)).toMatchObject({
      ecran: 'module',
      moduleId: 'module2',
      formulaireModifie: false,
      navigationEnAttente: null,
    });
    const propre = fixerFormulaireModifie(parametres, false);
    expect(naviguer(propre, { type: 'retour' }, proprietaire)).toEqual(depiler(propre, proprietaire));
  });
});

describe('etapeRetour', () => {
  const rien = {
    calendrierOuvert: false,
    navigationEnAttente: false,
    sauvegardeOuverte: false,
    conflitsEnAttente: false,
    menuOuvert: false,
  };
  it.each([
    [{ ...rien, calendrierOuvert: true, navigationEnAttente: true, menuOuvert: true }, 'fermer-calendrier'],
    [{ ...rien, navigationEnAttente: true, sauvegardeOuverte: true, conflitsEnAttente: true }, 'annuler-garde'],
    [{ ...rien, sauvegardeOuverte: true, conflitsEnAttente: true, menuOuvert: true }, 'fermer-sauvegarde'],
    [{ ...rien, conflitsEnAttente: true, menuOuvert: true }, 'effacer-conflits'],
    [{ ...rien, menuOuvert: true }, 'fermer-menus'],
    [rien, null],
  ])('%j → %s', (etat, attendu) => {
    expect(etapeRetour(etat)).toBe(attendu);
  });
});

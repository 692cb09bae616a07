// Root of the UI: boots the page, then holds the application state (navigation, counters, theme,
// layout) and lays out the header, bars, menus, banners, the current screen and the guard dialog.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { droitsDuRole } from '../../accounts/roles';
import { paysParCode } from '../../documents/organisation';
import type { ResultatDetection } from '../../lan/collaborateur';
import { moduleParId } from '../../modules/definitions';
import { EcranModule } from '../../modules/ecran/EcranModule';
import { TableauDeBord } from '../accueil/TableauDeBord';
import { ECRANS, type IdEcran } from '../ecrans';
import { largeurLarge, largeurTablette } from '../disposition';
import { genererExemples } from '../fiches';
import { identiteApplication } from '../identite';
import { EcranJournal } from '../journal/EcranJournal';
import {
  type ActionNavigation,
  basculerBarreLaterale,
  basculerMenuModules,
  basculerMenuPlus,
  type ContexteDroits,
  depiler,
  type EtatNavigation,
  etapeRetour,
  etatNavigationInitial,
  fermerMenus,
  fixerFormulaireModifie,
  fixerModeFormation,
  fixerVueModule,
  naviguer,
  repondreGarde,
} from '../navigation';
import { appliquerPreferences, ecrirePreferences, lirePreferences } from '../preferences';
import { appliquerTheme, ecrireTheme, lireTheme, stockageLocal, type Theme } from '../theme';
import { BarreContextuelle } from './BarreContextuelle';
import { BarreInferieure } from './BarreInferieure';
import { BarreLaterale } from './BarreLaterale';
import { Bandeaux } from './Bandeaux';
import { type Compteurs, type Demarrage, demarrer, lireCompteurs } from './demarrage';
import { EcranEnAttente } from './EcranEnAttente';
import { Entete } from './Entete';
import { useClavierVirtuel, useFenetre } from './fenetre';
import { MenuModules } from './MenuModules';
import { MenuPlus } from './MenuPlus';
import { ModaleProtectionNavigation } from './ModaleProtectionNavigation';

// Until owner accounts exist the owner's device is used by this one account.
const UTILISATEUR_PROPRIETAIRE = Object.freeze({
  identifiant: 'proprietaire',
  nomComplet: 'proprietaire',
  role: 'proprietaire',
});

/** A date field's calendar popover is open somewhere on the page. */
function calendrierOuvert(): boolean {
  return document.querySelector('[data-calendrier-ouvert], [role="dialog"][aria-label^="Calendrier "]') !== null;
}

export function Coquille({ detecter }: { detecter?: () => Promise<ResultatDetection> }) {
  const [demarrage, setDemarrage] = useState<Demarrage | null>(null);
  const [compteurs, setCompteurs] = useState<Compteurs>({});
  const [nav, setNav] = useState<EtatNavigation>(etatNavigationInitial);
  const [theme, setTheme] = useState<Theme>(() => lireTheme(stockageLocal()));
  // Bumped on every navigation that lands, so the screen is mounted afresh (the journal re-reads).
  const [visite, setVisite] = useState(0);
  const { largeur, telephone } = useFenetre();
  useClavierVirtuel();

  // Event handlers read the latest state here, so two events in one tick never act on a stale copy.
  const navRef = useRef(nav);
  const changerNav = (suivant: EtatNavigation) => {
    if (suivant === navRef.current) return;
    navRef.current = suivant;
    setNav(suivant);
  };

  const utilisateur = UTILISATEUR_PROPRIETAIRE;
  const modeCollaborateur = demarrage?.modeCollaborateur ?? false;
  const ctx: ContexteDroits = { droits: droitsDuRole(utilisateur.role), modeCollaborateur };

  const rafraichirCompteurs = () =>
    lireCompteurs().then(setCompteurs, (e) => console.error('Lecture des compteurs impossible', e));

  useEffect(() => {
    let actif = true;
    demarrer(detecter).then((d) => {
      if (!actif) return;
      setCompteurs(d.compteurs);
      setDemarrage(d);
    });
    return () => {
      actif = false;
    };
  }, []);

  // Before the first paint, so a dark theme does not flash light.
  useLayoutEffect(() => {
    appliquerTheme(document.documentElement, theme);
    ecrireTheme(stockageLocal(), theme);
  }, [theme]);

  useEffect(() => {
    const stockage = stockageLocal();
    const prefs = lirePreferences(stockage, telephone);
    ecrirePreferences(stockage, prefs, telephone);
    appliquerPreferences(document.documentElement, prefs);
  }, [telephone]);

  // Effects of a navigation that landed on a screen.
  function arrivee(etat: EtatNavigation) {
    setVisite((v) => v + 1);
    window.scrollTo?.(0, 0);
    if (etat.ecran === 'accueil') rafraichirCompteurs();
  }

  function appliquer(suivant: EtatNavigation) {
    const avant = navRef.current;
    changerNav(suivant);
    // A refusal returns the same state; a guarded one leaves the action pending.
    if (suivant !== avant && suivant.navigationEnAttente === null) arrivee(suivant);
  }

  const aller = (action: ActionNavigation) => appliquer(naviguer(navRef.current, action, ctx));
  const ouvrirModule = (moduleId: string) => aller({ type: 'module', moduleId });
  const ouvrirEcran = (ecran: IdEcran, reinitialiser?: boolean) => aller({ type: 'ecran', ecran, reinitialiser });

  function retour() {
    const etat = navRef.current;
    const etape = etapeRetour({
      calendrierOuvert: calendrierOuvert(),
      navigationEnAttente: etat.navigationEnAttente !== null,
      // The backup and sync-conflict dialogs come with later work.
      sauvegardeOuverte: false,
      conflitsEnAttente: false,
      menuOuvert: etat.menuModulesOuvert || etat.menuPlusOuvert,
    });
    if (etape === 'fermer-calendrier') {
      window.dispatchEvent(new Event('mirelo-back-cal'));
    } else if (etape === 'annuler-garde') {
      changerNav(repondreGarde(etat, false, ctx));
    } else if (etape === 'fermer-menus') {
      changerNav(fermerMenus(etat));
    } else if (etape === null) {
      const evenement = new Event('mirelo-back-module', { cancelable: true });
      window.dispatchEvent(evenement);
      if (!evenement.defaultPrevented) appliquer(depiler(etat, ctx));
    }
  }

  const basculerTheme = () => setTheme((t) => (t === 'clair' ? 'sombre' : 'clair'));
  const basculerThemeMenu = () => {
    basculerTheme();
    changerNav(fermerMenus(navRef.current));
  };
  // Locking the session comes with owner accounts; until then the button only closes the menus.
  const verrouiller = () => changerNav(fermerMenus(navRef.current));

  if (!demarrage) {
    return (
      <main class="mirelo-chargement" data-testid="chargement">
        <p role="status">Chargement de {identiteApplication.nom}...</p>
      </main>
    );
  }

  if (demarrage.decision === 'rejoindre') {
    return (
      <>
        <header class="mirelo-barre-superieure">
          <img src="./medias/logos/logo-cap-solveo-hdr.svg" alt="" width={36} height={36} />
          <p class="mirelo-titre-app">{identiteApplication.nom}</p>
        </header>
        <main class="mirelo-contenu">
          <section class="mirelo-carte" data-testid="ecran-rejoindre-equipe" aria-labelledby="titre-rejoindre">
            <h1 id="titre-rejoindre">Rejoindre l'équipe</h1>
            <p>
              La connexion des collaborateurs à l'appareil du propriétaire n'est pas encore disponible : elle arrive
              dans une prochaine version de l'application.
            </p>
          </section>
        </main>
      </>
    );
  }

  // Owner's device ("assistant" and "verrouillage" cannot come out before owner accounts exist).
  const modele = ECRANS[nav.ecran];
  const large = !telephone && largeurLarge(largeur);
  const tablette = !telephone && largeurTablette(largeur);
  const afficherBarreLaterale = !telephone && !(large && nav.barreLateraleRepliee);
  const afficherBarreInferieure =
    telephone && modele.afficherBarreInferieure && !(nav.ecran === 'module' && nav.vueModule !== 'liste');
  const propsNavigation = {
    ecran: nav.ecran,
    moduleId: nav.moduleId,
    ctx,
    onModule: ouvrirModule,
    onEcran: ouvrirEcran,
  };
  const propsMenu = {
    ...propsNavigation,
    theme,
    onTheme: basculerThemeMenu,
    onVerrouiller: verrouiller,
    onFermer: () => changerNav(fermerMenus(navRef.current)),
  };

  let ecran;
  if (nav.ecran === 'accueil') {
    const pays = paysParCode(demarrage.structure.paysCode);
    ecran = (
      <TableauDeBord
        nomOrganisme={demarrage.structure.nomOrganisme}
        nomPays={pays.nom}
        devise={demarrage.structure.devise}
        nomUtilisateur={utilisateur.nomComplet}
        role={utilisateur.role}
        compteurs={compteurs}
        telephone={telephone}
        peutChargerExemples={!modeCollaborateur && ctx.droits.peutEcrire}
        onChargerExemples={async () => {
          await genererExemples(utilisateur.identifiant);
          await rafraichirCompteurs();
        }}
        onOuvrirModule={ouvrirModule}
        onOuvrirAide={() => ouvrirEcran('aide')}
      />
    );
  } else if (nav.ecran === 'journal') {
    ecran = <EcranJournal />;
  } else if (nav.ecran === 'module') {
    ecran = (
      <EcranModule
        // A new module or a change of training mode starts the screen afresh.
        key={`${nav.moduleId}|${nav.modeFormation}`}
        definition={moduleParId(nav.moduleId)}
        utilisateur={utilisateur.identifiant}
        role={utilisateur.role}
        devise={demarrage.structure.devise}
        nomOrganisme={demarrage.structure.nomOrganisme}
        formation={nav.modeFormation}
        telephone={telephone}
        onVue={(vue) => changerNav(fixerVueModule(navRef.current, vue))}
        onFormulaireModifie={(modifie) => changerNav(fixerFormulaireModifie(navRef.current, modifie))}
        onDonneesModifiees={rafraichirCompteurs}
        onEntrainer={() => changerNav(fixerModeFormation(navRef.current, true))}
      />
    );
  } else {
    ecran = <EcranEnAttente titre={modele.titreDefaut} testId={`ecran-${nav.ecran}`} />;
  }

  const classes = [
    'mirelo-app',
    telephone ? 'mirelo-telephone' : large ? 'mirelo-large' : 'mirelo-tablette',
    afficherBarreInferieure ? 'mirelo-avec-barre-inferieure' : '',
  ];
  return (
    <div class={classes.join(' ').trim()}>
      <Bandeaux
        modeFormation={nav.modeFormation}
        onQuitterFormation={() => changerNav(fixerModeFormation(navRef.current, false))}
        erreurBase={demarrage.erreurBase}
      />
      <Entete
        telephone={telephone}
        tablette={tablette}
        large={large}
        surAccueil={nav.ecran === 'accueil'}
        menuModulesOuvert={nav.menuModulesOuvert}
        barreLateraleRepliee={nav.barreLateraleRepliee}
        theme={theme}
        afficherParametres={ctx.droits.peutGererParametres && !modeCollaborateur}
        modeCollaborateur={modeCollaborateur}
        identifiant={utilisateur.identifiant}
        onRetour={retour}
        onMenuModules={() => changerNav(basculerMenuModules(navRef.current))}
        onBarreLaterale={() => changerNav(basculerBarreLaterale(navRef.current))}
        onTheme={basculerTheme}
        onParametres={() => ouvrirEcran('parametres')}
        onVerrouiller={verrouiller}
      />
      <div class="mirelo-corps">
        {afficherBarreLaterale && <BarreLaterale {...propsNavigation} large={large} />}
        <div class="mirelo-zone-principale">
          {telephone && modele.afficherBarreContextuelle && (
            <BarreContextuelle modele={modele} onRetour={retour} onAccueil={() => ouvrirEcran('accueil', true)} />
          )}
          <main class="mirelo-contenu" key={visite}>
            {ecran}
          </main>
        </div>
      </div>
      {afficherBarreInferieure && (
        <BarreInferieure
          ecran={nav.ecran}
          moduleId={nav.moduleId}
          menuPlusOuvert={nav.menuPlusOuvert}
          onModule={ouvrirModule}
          onPlus={() => changerNav(basculerMenuPlus(navRef.current))}
        />
      )}
      {nav.menuModulesOuvert && <MenuModules {...propsMenu} />}
      {nav.menuPlusOuvert && <MenuPlus {...propsMenu} />}
      {nav.navigationEnAttente && (
        <ModaleProtectionNavigation
          onContinuer={() => changerNav(repondreGarde(navRef.current, false, ctx))}
          onQuitter={() => appliquer(repondreGarde(navRef.current, true, ctx))}
        />
      )}
    </div>
  );
}

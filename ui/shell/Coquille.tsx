// Root of the UI: boots the page, then holds the application state (session, organisation identity,
// navigation, counters, theme, display preferences, layout) and shows the first set-up, the PIN lock
// or the main layout: header, bars, menus, banners, the current screen and the guard dialog.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { AssistantInitialisation } from '../accounts';
import {
  type Compte,
  creerProprietaire,
  ecrireSession,
  effacerSession,
  lireComptes,
  RAISON_MANUELLE,
} from '../accounts';
import { EcranVerrouillage } from '../accounts';
import {
  BandeauSauvegardeAuto,
  chargerActionsPaquet,
  chargerActionsSauvegarde,
  chargerReglageAuto,
  type ConflitSync,
  definirResolveurWifi,
  EVENEMENT_RETOUR_SAUVEGARDE,
  lancerSauvegardeAuto,
  ModaleConflitsSync,
  resoudreConflit,
} from '../backup';
import { droitsDuRole } from '../model/roles';
import { demarrerVeille } from '../accounts';
import { paysParCode, type StructureOrganisation, structureParDefaut } from '../documents';
import {
  BanniereCollaborateur,
  type ConflitWifi,
  chargerEcranRejoindreEquipe,
  creerSessionCollaborateur,
  demarrerMinuteurs,
  type EtatCollaborateur,
  type ResultatDetection,
} from '../lan';
import type { OuvertureModule } from '../modules';
import { chargerEcranEquipe, creerRelais } from '../team';
import { chargerEcranParametres } from '../settings';
import { chargerPageProjet } from '../projets';
import { hotePresent } from '../core/hote/detection';
import { ecouterOuvertureAccueil } from '../core/hote/notifications';
import { type EtatServeurWifi, etatServeurArrete } from '../core/hote/wifi';
import { lireStructure } from '../documents';
import { MODULES, moduleParId } from '../model/definitions';
import { useRappelEcheances } from './accueil/rappelEcheances';
import { Accueil } from './accueil/TableauDeBord';
import { decisionApresDemarrage } from './decision';
import { ECRANS, type IdEcran } from './ecrans';
import { largeurLarge, largeurTablette } from '../core/disposition';
import { genererExemples } from '../core/fiches';
import { compterEnsemble } from '../core/base';
import { identiteApplication } from '../core/identite';
import {
  type ActionNavigation,
  basculerBarreLaterale,
  basculerMenuModules,
  basculerMenuPlus,
  type ContexteDroits,
  type EtatNavigation,
  etapeRetour,
  etatNavigationInitial,
  fermerMenus,
  fixerFormulaireModifie,
  fixerModeFormation,
  fixerVueModule,
  naviguer,
  repondreGarde,
} from './navigation';
import {
  appliquerPreferences,
  ecrirePreferences,
  lirePreferences,
  memesPreferences,
  type PreferencesAffichage,
} from '../core/preferences';
import { appliquerTheme, ecrireTheme, lireTheme, stockageLocal, type Theme } from '../core/theme';
import { BarreContextuelle } from './BarreContextuelle';
import { BarreInferieure } from './BarreInferieure';
import { BarreLaterale } from './BarreLaterale';
import { Bandeaux } from './Bandeaux';
import { type Compteurs, type Demarrage, demarrer, lireCompteurs } from './demarrage';
import { differe } from './differe';
import { EcranEnAttente } from './EcranEnAttente';
import { Entete } from './Entete';
import { useClavierVirtuel, useFenetre } from '../core/fenetre';
import { MenuModules } from './MenuModules';
import { MenuPlus } from './MenuPlus';
import { ModaleProtectionNavigation } from './ModaleProtectionNavigation';
import { useConflitsPaquet } from './conflitsPaquet';
import { RechercheGlobale } from './recherche/RechercheGlobale';
import { calendrierOuvert, useRaccourcisCoquille } from './raccourcisCoquille';

// Every screen but the first set-up, the lock screen and the dashboard loads its script on its first visit.
const EcranRejoindreEquipe = differe(chargerEcranRejoindreEquipe);
const EcranModule = differe(() => import('../modules').then((m) => m.EcranModule));
const EcranParametres = differe(chargerEcranParametres);
const EcranEquipe = differe(chargerEcranEquipe);
const EcranJournal = differe(() => import('./journal/EcranJournal').then((m) => m.EcranJournal));
const EcranFormation = differe(() => import('../training').then((m) => m.EcranFormation));
const EcranAide = differe(() => import('../help').then((m) => m.EcranAide));
const EcranAPropos = differe(() => import('../help').then((m) => m.EcranAPropos));
const PageProjet = differe(chargerPageProjet);
const ActionsSauvegarde = differe(chargerActionsSauvegarde);
const ActionsPaquet = differe(chargerActionsPaquet);

// How often a due automatic backup is looked for while the owner works.
const INTERVALLE_SAUVEGARDE_AUTO_MS = 15 * 60 * 1000;

/** Who uses the owner's device: the accounts, the current one, and whether the lock screen shows. */
interface Session {
  /** null when the accounts could not be read at start. */
  comptes: Compte[] | null;
  compteCourant: Compte | null;
  verrouille: boolean;
  raisonVerrouillage: string;
}

/** The header shown above the first set-up, the PIN lock and the join page. */
function EnteteAcces() {
  return (
    <header class="mirelo-barre-superieure" data-testid="entete">
      <img src="./medias/logos/logo-cap-solveo-hdr.svg" alt="" width={36} height={36} />
      <p class="mirelo-titre-app">{identiteApplication.nom}</p>
    </header>
  );
}

export function Coquille({ detecter }: { detecter?: () => Promise<ResultatDetection> }) {
  const [demarrage, setDemarrage] = useState<Demarrage | null>(null);
  const [session, setSession] = useState<Session>({
    comptes: [],
    compteCourant: null,
    verrouille: false,
    raisonVerrouillage: '',
  });
  const [structure, setStructure] = useState<StructureOrganisation>(structureParDefaut);
  const structureRef = useRef(structure);
  structureRef.current = structure;
  // The outcome of the last conflict resolution, shown above the screen.
  const [messageSync, setMessageSync] = useState<{ texte: string; erreur: boolean } | null>(null);
  const [compteurs, setCompteurs] = useState<Compteurs>({});
  const [nav, setNav] = useState<EtatNavigation>(etatNavigationInitial);
  const [theme, setTheme] = useState<Theme>(() => lireTheme(stockageLocal()));
  // Bumped on every navigation that lands, so the screen is mounted afresh (the journal re-reads).
  const [visite, setVisite] = useState(0);
  const { largeur, telephone } = useFenetre();
  const [preferences, setPreferences] = useState<PreferencesAffichage>(() => lirePreferences(stockageLocal(), telephone));
  useClavierVirtuel();

  // Collaborator mode: the session with the owner's server, its state mirrored here for rendering.
  const [collab, setCollab] = useState<EtatCollaborateur | null>(null);
  const [sessionCollab] = useState(() => creerSessionCollaborateur(setCollab));
  // Owner's device: the LAN server's status and the relay that feeds it.
  const [etatWifi, setEtatWifi] = useState<EtatServeurWifi>(() => ({ ...etatServeurArrete, sessions: [] }));
  const [relais] = useState(() => creerRelais());
  const [operationsEnEchec, setOperationsEnEchec] = useState(0);
  // Bumped when the relay wrote accounts the server changed, so the team screen reads them again.
  const [versionComptes, setVersionComptes] = useState(0);

  // Event handlers read the latest state here, so two events in one tick never act on a stale copy.
  const navRef = useRef(nav);
  const changerNav = (suivant: EtatNavigation) => {
    if (suivant === navRef.current) return;
    navRef.current = suivant;
    setNav(suivant);
  };

  const modeCollaborateur = demarrage?.modeCollaborateur ?? false;
  const decision = demarrage
    ? decisionApresDemarrage({
        modeCollaborateur,
        collaborateurConnecte: collab?.compte != null,
        nombreComptes: session.comptes?.length ?? null,
        verrouille: session.verrouille,
      })
    : null;
  // Signed in: the current account while the main layout shows; nobody otherwise.
  const compteCollab: Compte | null = collab?.compte
    ? {
        id: collab.compte.id,
        identifiant: collab.compte.identifiant,
        nom_affiche: collab.compte.identifiant,
        nom_complet: collab.compte.nom_complet,
        role: collab.compte.role,
        sel_hex: '',
        pin_hash_hex: '',
        actif: true,
        cree_le: '',
      }
    : null;
  const utilisateur = decision !== 'principal' ? null : modeCollaborateur ? compteCollab : session.compteCourant;
  const ctx: ContexteDroits = { droits: droitsDuRole(utilisateur?.role), modeCollaborateur };

  // Bumped whenever records were written, so the screens that keep what they read read again.
  const [versionDonnees, setVersionDonnees] = useState(0);
  // The stores' sizes when the counters were last read: counting is cheap, reading every record is not.
  const taillesLues = useRef('');
  const taillesStores = async () => (await compterEnsemble(MODULES.map((m) => m.table))).join(' ');
  /**
   * The counters, read again after a write (`ecrit`) or when the stores' sizes moved since the last
   * reading (records written by another way); either renews the data version.
   */
  const relireCompteurs = async (ecrit: boolean) => {
    try {
      const tailles = await taillesStores();
      if (!ecrit && tailles === taillesLues.current) return;
      taillesLues.current = tailles;
      setVersionDonnees((v) => v + 1);
      setCompteurs(await lireCompteurs());
    } catch (e) {
      console.error('Lecture des compteurs impossible', e);
    }
  };
  const rafraichirCompteurs = () => relireCompteurs(true);

  const demarre = useRef(false);
  useEffect(() => {
    let actif = true;
    demarrer(detecter).then(async (d) => {
      if (!actif) return;
      demarre.current = true;
      // A stored token signs the collaborator in again without the form.
      if (d.modeCollaborateur && (await sessionCollab.reprendre())) {
        setStructure(lireStructure(sessionCollab.etat().structure));
      }
      if (d.etatWifi) setEtatWifi(d.etatWifi);
      if (!d.modeCollaborateur) taillesLues.current = await taillesStores().catch(() => '');
      const { comptes, session: s } = d;
      if (s.compteCourant && !s.verrouille) setTheme(lireTheme(stockageLocal(), s.compteCourant.id));
      setSession({ comptes, ...s });
      setStructure(d.structure);
      setCompteurs(d.compteurs);
      setDemarrage(d);
    });
    return () => {
      actif = false;
    };
  }, []);

  const paquet = useConflitsPaquet(demarre);

  // The owner's relay: every 2 s while the server runs.
  const relaisActif = etatWifi.actif && hotePresent() && !modeCollaborateur;
  const cycleRelais = async (forcer = false) => {
    const bilan = await relais.cycle(forcer);
    if (!bilan) return;
    setOperationsEnEchec(bilan.enEchec);
    if (bilan.sessions) {
      const { sessions, revision } = bilan;
      setEtatWifi((e) => (e.actif ? { ...e, sessions, revision: revision ?? e.revision } : e));
    }
    if (bilan.rejouees > 0) rafraichirCompteurs();
    if (bilan.comptesModifies) setVersionComptes((v) => v + 1);
  };
  useEffect(() => {
    if (!relaisActif) return undefined;
    relais.oublierPoussee();
    const minuteur = setInterval(() => void cycleRelais(), 2_000);
    return () => clearInterval(minuteur);
  }, [relaisActif]);

  // Records changed here: the counters, and collaborators' copies at once while sharing.
  const donneesModifiees = () => {
    rafraichirCompteurs();
    if (relaisActif) void cycleRelais();
  };

  // A signed-in collaborator's sync and inactivity timers.
  const collabConnecte = modeCollaborateur && collab?.compte != null;
  useEffect(() => (collabConnecte ? demarrerMinuteurs(sessionCollab) : undefined), [collabConnecte]);
  // Its LAN conflicts are resolved through its session, against the owner's server.
  useEffect(() => {
    if (!collabConnecte) return undefined;
    definirResolveurWifi((item, choix) => sessionCollab.resoudreConflit(item as ConflitWifi, choix));
    return () => definirResolveurWifi(null);
  }, [collabConnecte]);

  // The browser's Back button runs the application's back step and never leaves the application:
  // one history entry stays ahead of the page and is put back after each use.
  useEffect(() => {
    if (!demarrage) return undefined;
    history.pushState({ mirelo: true }, '');
    const surRetour = () => {
      history.pushState({ mirelo: true }, '');
      retourRef.current();
    };
    window.addEventListener('popstate', surRetour);
    return () => window.removeEventListener('popstate', surRetour);
  }, [demarrage !== null]);

  // Before the first paint, so a dark theme does not flash light.
  useLayoutEffect(() => {
    appliquerTheme(document.documentElement, theme);
    ecrireTheme(stockageLocal(), theme, utilisateur?.id);
  }, [theme, utilisateur?.id]);

  // Re-read for the layout family and the signed-in account; applied to every form and stored.
  // Before the first paint, as the theme; the same values keep the same object, so a sign-in
  // does not draw the whole layout a second time.
  useLayoutEffect(
    () =>
      setPreferences((avant) => {
        const lues = lirePreferences(stockageLocal(), telephone, utilisateur?.id);
        return memesPreferences(avant, lues) ? avant : lues;
      }),
    [telephone, utilisateur?.id],
  );
  useLayoutEffect(() => {
    appliquerPreferences(document.documentElement, preferences);
    ecrirePreferences(stockageLocal(), preferences, telephone, utilisateur?.id);
  }, [preferences]);

  // Effects of a navigation that landed on a screen.
  function arrivee(etat: EtatNavigation) {
    setVisite((v) => v + 1);
    // A message speaks of the screen it was given on, not of the next one.
    setMessageSync(null);
    window.scrollTo?.(0, 0);
    if (etat.ecran === 'accueil') void relireCompteurs(false);
  }

  function appliquer(suivant: EtatNavigation) {
    const avant = navRef.current;
    changerNav(suivant);
    // A refusal returns the same state; a guarded one leaves the action pending.
    if (suivant !== avant && suivant.navigationEnAttente === null) arrivee(suivant);
  }

  const aller = (action: ActionNavigation) => appliquer(naviguer(navRef.current, action, ctx));
  const ouvrirModule = (moduleId: string) => aller({ type: 'module', moduleId });
  // A module opened on a record's sheet or a new form: the request holds for the visit it lands on only.
  const [ouverture, setOuverture] = useState<{ visite: number; demande: OuvertureModule } | null>(null);
  const ouvrirModuleSur = (moduleId: string, demande: OuvertureModule) => {
    setOuverture({ visite: visite + 1, demande });
    ouvrirModule(moduleId);
  };
  const ouvrirEcran = (ecran: IdEcran, reinitialiser?: boolean) => aller({ type: 'ecran', ecran, reinitialiser });
  const ouvrirPageProjet = (projetId: string, depuisFiche?: string) => aller({ type: 'projet', projetId, depuisFiche });

  function retour() {
    const etat = navRef.current;
    const etape = etapeRetour({
      calendrierOuvert: calendrierOuvert(),
      navigationEnAttente: etat.navigationEnAttente !== null,
      sauvegardeOuverte: document.querySelector('[data-sauvegarde-ouverte]') !== null,
      conflitsEnAttente: paquet.enAttente() || sessionCollab.etat().conflits.length > 0,
      menuOuvert: etat.menuModulesOuvert || etat.menuPlusOuvert,
    });
    if (etape === 'fermer-calendrier') {
      window.dispatchEvent(new Event('mirelo-back-cal'));
    } else if (etape === 'fermer-sauvegarde') {
      window.dispatchEvent(new Event(EVENEMENT_RETOUR_SAUVEGARDE));
    } else if (etape === 'effacer-conflits') {
      reporterConflits();
    } else if (etape === 'annuler-garde') {
      changerNav(repondreGarde(etat, false, ctx));
    } else if (etape === 'fermer-menus') {
      changerNav(fermerMenus(etat));
    } else if (etape === null) {
      const evenement = new Event('mirelo-back-module', { cancelable: true });
      window.dispatchEvent(evenement);
      // Through the guard: the settings' identity form may hold unsaved edits.
      if (!evenement.defaultPrevented) aller({ type: 'retour' });
    }
  }

  const retourRef = useRef(retour);
  retourRef.current = retour;

  // The search across modules, open with the text typed in the header's field; null when closed.
  const [recherche, setRecherche] = useState<{ initiale: string } | null>(null);
  // Keyboard shortcuts, on the main layout only.
  const principal = decision === 'principal' && utilisateur !== null;
  // Locked or signed out: the search does not come back with the next session.
  useEffect(() => {
    if (!principal) setRecherche(null);
  }, [principal]);
  useRaccourcisCoquille(
    principal,
    () => navRef.current,
    () => {
      changerNav(fermerMenus(navRef.current));
      setRecherche({ initiale: '' });
    },
  );

  const basculerTheme = () => setTheme((t) => (t === 'clair' ? 'sombre' : 'clair'));
  const basculerThemeMenu = () => {
    basculerTheme();
    changerNav(fermerMenus(navRef.current));
  };

  // Nothing but the lock screen shows until a PIN is accepted; the account list is read again so
  // that accounts added or revoked since are known to it.
  const verrouiller = (raison: string) => {
    effacerSession();
    setSession((s) => ({ ...s, verrouille: true, raisonVerrouillage: raison }));
    changerNav(fermerMenus(navRef.current));
    lireComptes().then(
      (comptes) => setSession((s) => ({ ...s, comptes })),
      (e) => console.error('Lecture des comptes impossible', e),
    );
  };
  const verrouillerManuellement = () => verrouiller(RAISON_MANUELLE);

  // The account becomes current, unlocked, with its own theme, on the dashboard with an empty
  // history whatever was open before (an unsaved form included).
  function connecter(compte: Compte, comptes: Compte[] | null) {
    ecrireSession(compte.id);
    setTheme(lireTheme(stockageLocal(), compte.id));
    setSession({ comptes, compteCourant: compte, verrouille: false, raisonVerrouillage: '' });
    const depart = { ...navRef.current, formulaireModifie: false, navigationEnAttente: null };
    appliquer(naviguer(depart, { type: 'ecran', ecran: 'accueil' }, ctx));
  }

  async function terminerAssistant(identifiant: string, pin: string, identite: StructureOrganisation) {
    const resultat = await creerProprietaire(identifiant, pin, identite);
    if (resultat.ok) {
      setStructure(identite);
      connecter(resultat.compte, [resultat.compte]);
    }
    return resultat;
  }

  // The inactivity and background watch runs while an account works unlocked on the owner's device.
  const surveiller = decision === 'principal' && !modeCollaborateur;
  useEffect(() => (surveiller ? demarrerVeille(verrouiller) : undefined), [surveiller]);

  // The automatic backup is looked for at sign-in and then regularly while the owner works.
  useEffect(() => {
    if (!surveiller) return undefined;
    const lancer = () => lancerSauvegardeAuto(structureRef.current);
    chargerReglageAuto().then(lancer);
    const minuterie = setInterval(lancer, INTERVALLE_SAUVEGARDE_AUTO_MS);
    return () => clearInterval(minuterie);
  }, [surveiller]);

  // Due-date reminders start at the owner's first unlock of the run and go on while it runs, locked
  // or not; a click on one brings the dashboard (through the unsaved-changes guard).
  const rappelsArmes = useRef(false);
  rappelsArmes.current ||= surveiller;
  useRappelEcheances(rappelsArmes.current);
  const allerRef = useRef(aller);
  allerRef.current = aller;
  useEffect(() => ecouterOuvertureAccueil(() => allerRef.current({ type: 'ecran', ecran: 'accueil' })), []);

  // One dialog for the package conflicts and a collaborator's LAN conflicts (records as the server
  // sent them, shown and sent back only); "Reporter" hides the first, kept for later, and drops the second.
  const conflitsAffiches = collab?.conflits.length ? [...paquet.affiches, ...(collab.conflits as ConflitSync[])] : paquet.affiches;
  function reporterConflits() {
    paquet.reporter();
    sessionCollab.oublierConflits();
  }

  async function resoudre(item: ConflitSync, choix: 'local' | 'distant') {
    const resultat = await resoudreConflit(item, choix, utilisateur?.identifiant ?? 'proprietaire');
    setMessageSync({ texte: resultat.message, erreur: !resultat.ok });
    if (resultat.ok) await rafraichirCompteurs();
  }

  if (!demarrage) {
    return (
      <main class="mirelo-chargement" data-testid="chargement">
        <p role="status">Chargement de {identiteApplication.nom}...</p>
      </main>
    );
  }

  if (decision === 'rejoindre') {
    const serveur = (demarrage.serveur ?? {}) as { structure_nom?: unknown };
    return (
      <>
        <EnteteAcces />
        <main class="mirelo-contenu">
          <EcranRejoindreEquipe
            nomStructure={typeof serveur.structure_nom === 'string' ? serveur.structure_nom : ''}
            inviteParam={demarrage.inviteParam ?? ''}
            messageInitial={collab?.message ?? ''}
            onConnecte={async (reponse) => {
              setStructure(lireStructure(reponse.structure));
              await sessionCollab.ouvrir(reponse);
              const depart = { ...navRef.current, formulaireModifie: false, navigationEnAttente: null };
              appliquer(naviguer(depart, { type: 'ecran', ecran: 'accueil' }, ctx));
            }}
          />
        </main>
      </>
    );
  }

  // Without a signed-in account nothing of the main layout shows.
  if (decision === 'assistant' || decision === 'verrouillage' || !utilisateur) {
    return (
      <div class={telephone ? 'mirelo-app mirelo-telephone' : 'mirelo-app'}>
        <Bandeaux modeFormation={false} onQuitterFormation={() => {}} erreurBase={demarrage.erreurBase} />
        <EnteteAcces />
        <main class="mirelo-contenu">
          {decision === 'assistant' ? (
            <AssistantInitialisation onTerminer={terminerAssistant} />
          ) : (
            <EcranVerrouillage
              comptes={session.comptes ?? []}
              raisonVerrouillage={session.raisonVerrouillage}
              onConnecte={(compte) => connecter(compte, session.comptes)}
            />
          )}
        </main>
      </div>
    );
  }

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
    onVerrouiller: verrouillerManuellement,
    onFermer: () => changerNav(fermerMenus(navRef.current)),
  };

  let ecran;
  if (nav.ecran === 'accueil') {
    ecran = (
      <Accueil
        nomOrganisme={structure.nomOrganisme}
        nomPays={paysParCode(structure.paysCode).nom}
        devise={structure.devise}
        nomUtilisateur={utilisateur.nom_complet}
        role={utilisateur.role}
        compteurs={
          modeCollaborateur && collab?.tables
            ? Object.fromEntries(MODULES.map((m) => [m.id, (collab.tables?.[m.table] ?? []).length]))
            : compteurs
        }
        telephone={telephone}
        peutChargerExemples={!modeCollaborateur && ctx.droits.peutEcrire}
        peutCreer={ctx.droits.peutEcrire}
        formation={nav.modeFormation}
        tablesExternes={modeCollaborateur ? (collab?.tables ?? undefined) : undefined}
        versionDonnees={versionDonnees}
        onOuvrirFiche={(moduleId, id) => ouvrirModuleSur(moduleId, { fiche: id })}
        onOuvrirProjet={(id) => ouvrirPageProjet(id)}
        onCreerProjet={() => ouvrirModuleSur(MODULES[0].id, 'nouveau')}
        onChargerExemples={async () => {
          await genererExemples(utilisateur.identifiant);
          await rafraichirCompteurs();
        }}
        onOuvrirModule={ouvrirModule}
        onOuvrirAide={() => ouvrirEcran('aide')}
      />
    );
  } else if (nav.ecran === 'equipe') {
    ecran = (
      <EcranEquipe
        acteur={utilisateur}
        indicatif={paysParCode(structure.paysCode).indicatif}
        etatWifi={etatWifi}
        onEtatWifi={setEtatWifi}
        operationsEnEchec={operationsEnEchec}
        versionComptes={versionComptes}
        onPousser={() => cycleRelais(true)}
        onCycle={() => cycleRelais(true)}
        paquet={(onMessage) => (
          <ActionsPaquet
            acteur={utilisateur.identifiant}
            onDonneesModifiees={donneesModifiees}
            onMessage={onMessage}
            conflits={paquet.conflits.length}
            onVoirConflits={paquet.montrer}
          />
        )}
      />
    );
  } else if (nav.ecran === 'journal') {
    ecran = <EcranJournal />;
  } else if (nav.ecran === 'parametres') {
    ecran = (
      <EcranParametres
        structure={structure}
        onStructure={setStructure}
        onModifie={(modifie) => changerNav(fixerFormulaireModifie(navRef.current, modifie))}
        acteur={utilisateur.identifiant}
        telephone={telephone}
        preferences={preferences}
        onPreferences={setPreferences}
        onExemplesModifies={rafraichirCompteurs}
        sauvegarde={(onMessage) => (
          <ActionsSauvegarde
            acteur={utilisateur.identifiant}
            structure={structure}
            onStructure={setStructure}
            onDonneesModifiees={donneesModifiees}
            onMessage={onMessage}
          />
        )}
      />
    );
  } else if (nav.ecran === 'module') {
    ecran = (
      <EcranModule
        // A new module or a change of training mode starts the screen afresh.
        key={`${nav.moduleId}|${nav.modeFormation}`}
        definition={moduleParId(nav.moduleId)}
        utilisateur={utilisateur.identifiant}
        role={utilisateur.role}
        devise={structure.devise}
        nomOrganisme={structure.nomOrganisme}
        structure={structure}
        formation={nav.modeFormation}
        telephone={telephone}
        onVue={(vue) => changerNav(fixerVueModule(navRef.current, vue))}
        onFormulaireModifie={(modifie) => changerNav(fixerFormulaireModifie(navRef.current, modifie))}
        onDonneesModifiees={donneesModifiees}
        {...(modeCollaborateur && collab?.tables
          ? { tablesExternes: collab.tables, mutationExterne: (op) => sessionCollab.ecrire(op as never) }
          : {})}
        onEntrainer={() => changerNav(fixerModeFormation(navRef.current, true))}
        onPageProjet={nav.moduleId === MODULES[0].id ? (id) => ouvrirPageProjet(id, id) : undefined}
        ouverture={
          ouverture?.visite === visite ? ouverture.demande : nav.ficheARouvrir ? { fiche: nav.ficheARouvrir } : undefined
        }
      />
    );
  } else if (nav.ecran === 'projet' && nav.projetId !== null) {
    ecran = (
      <PageProjet
        projetId={nav.projetId}
        formation={nav.modeFormation}
        tablesExternes={modeCollaborateur ? (collab?.tables ?? undefined) : undefined}
        structure={structure}
        version={versionDonnees}
        onOuvrirFiche={(moduleId, id) => ouvrirModuleSur(moduleId, { fiche: id })}
      />
    );
  } else if (nav.ecran === 'formation') {
    ecran = (
      <EcranFormation
        modules={MODULES}
        apprenant={utilisateur.nom_complet}
        onEntrainer={(moduleId) => {
          changerNav(fixerModeFormation(navRef.current, true));
          ouvrirModule(moduleId);
        }}
      />
    );
  } else if (nav.ecran === 'aide') {
    ecran = <EcranAide modules={MODULES} onOuvrirModule={ouvrirModule} onOuvrirFormation={() => ouvrirEcran('formation')} />;
  } else if (nav.ecran === 'apropos') {
    ecran = <EcranAPropos />;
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
      {modeCollaborateur && collab?.compte && (
        <BanniereCollaborateur
          enLigne={collab.enLigne}
          nomComplet={collab.compte.nom_complet}
          role={collab.compte.role}
          enAttente={collab.file.length}
          onSynchroniser={() => void sessionCollab.synchroniser()}
          onDeconnecter={() => void sessionCollab.deconnecter("Vous avez été déconnecté de l'équipe.")}
        />
      )}
      {!modeCollaborateur && ctx.droits.peutGererParametres && (
        <BandeauSauvegardeAuto onSaisir={() => ouvrirEcran('parametres')} />
      )}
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
        onVerrouiller={verrouillerManuellement}
        onRechercher={(initiale) => setRecherche({ initiale })}
      />
      <div class="mirelo-corps">
        {afficherBarreLaterale && <BarreLaterale {...propsNavigation} large={large} />}
        <div class="mirelo-zone-principale">
          {telephone && modele.afficherBarreContextuelle && (
            <BarreContextuelle modele={modele} onRetour={retour} onAccueil={() => ouvrirEcran('accueil', true)} />
          )}
          <main class="mirelo-contenu" key={visite}>
            {messageSync && (
              <div
                class={`mirelo-info${messageSync.erreur ? ' mirelo-info-erreur' : ''}`}
                role="status"
                data-testid="message-sync"
              >
                <span>{messageSync.texte}</span>
                <button type="button" class="mirelo-bouton-icone" onClick={() => setMessageSync(null)}>
                  Fermer
                </button>
              </div>
            )}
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
      <ModaleConflitsSync conflits={conflitsAffiches} onResoudre={resoudre} onFermer={reporterConflits} devise={structure.devise} />
      {recherche && (
        <RechercheGlobale
          initiale={recherche.initiale}
          formation={nav.modeFormation}
          // Every write here reads the counters again: a new object.
          version={compteurs}
          tablesExternes={modeCollaborateur ? (collab?.tables ?? undefined) : undefined}
          onFermer={() => setRecherche(null)}
          onOuvrir={(moduleId, id) => {
            setRecherche(null);
            ouvrirModuleSur(moduleId, { fiche: id });
          }}
        />
      )}
      {nav.navigationEnAttente && (
        <ModaleProtectionNavigation
          onContinuer={() => changerNav(repondreGarde(navRef.current, false, ctx))}
          onQuitter={() => appliquer(repondreGarde(navRef.current, true, ctx))}
        />
      )}
    </div>
  );
}

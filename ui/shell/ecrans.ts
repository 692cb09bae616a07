// The constant description of every screen: layout flags and its place in the navigation.

/** Screen identifiers of the main layout. */
export type IdEcran = 'accueil' | 'module' | 'projet' | 'parametres' | 'equipe' | 'journal' | 'formation' | 'aide' | 'apropos';

/** Description of one screen; the four layout flags drive the header, bars and home button. */
export interface ModeleEcran {
  readonly ecran: IdEcran;
  readonly titreDefaut: string;
  readonly role: 'racine' | 'module_principal' | 'secondaire';
  readonly afficherBarreContextuelle: boolean;
  readonly afficherBarreInferieure: boolean;
  readonly afficherBoutonAccueil: boolean;
  readonly protectionSaisie: boolean;
  readonly estSecondaire: boolean;
  readonly barresRequises: readonly string[];
  readonly pointsEntree: readonly string[];
  readonly destinationsSortie: readonly string[];
  readonly comportementRetour: string;
  readonly comportementFermer: string;
}

const BARRES_PRINCIPALES = ['superieure', 'inferieure'] as const;
const BARRES_SECONDAIRES = ['superieure', 'contextuelle'] as const;
const SORTIES_SECONDAIRES = ['precedent', 'accueil'] as const;
const REVIENT = "Revient à l'écran précédent";

// Every secondary screen shares the same layout flags.
function secondaire(
  ecran: IdEcran,
  titreDefaut: string,
  pointsEntree: readonly string[],
  destinationsSortie: readonly string[],
  comportementRetour: string,
): ModeleEcran {
  return Object.freeze({
    ecran,
    titreDefaut,
    role: 'secondaire',
    afficherBarreContextuelle: true,
    afficherBarreInferieure: false,
    afficherBoutonAccueil: true,
    protectionSaisie: false,
    estSecondaire: true,
    barresRequises: BARRES_SECONDAIRES,
    pointsEntree: Object.freeze(pointsEntree),
    destinationsSortie: Object.freeze(destinationsSortie),
    comportementRetour,
    comportementFermer: REVIENT,
  });
}

/** Every screen by its identifier. */
export const ECRANS: Readonly<Record<IdEcran, ModeleEcran>> = Object.freeze({
  accueil: Object.freeze({
    ecran: 'accueil',
    titreDefaut: 'Tableau de bord',
    role: 'racine',
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
    protectionSaisie: false,
    estSecondaire: false,
    barresRequises: BARRES_PRINCIPALES,
    pointsEntree: Object.freeze(['demarrage', 'menu_modules', 'menu_plus', 'bouton_accueil']),
    destinationsSortie: Object.freeze(['module', 'projet', 'parametres', 'equipe', 'journal', 'formation', 'aide', 'apropos']),
    comportementRetour: 'Aucun bouton Retour fictif à la racine',
    comportementFermer: 'N/A (racine)',
  }),
  module: Object.freeze({
    ecran: 'module',
    titreDefaut: 'Module métier',
    role: 'module_principal',
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
    protectionSaisie: true,
    estSecondaire: false,
    barresRequises: BARRES_PRINCIPALES,
    pointsEntree: Object.freeze(['barre_inferieure', 'menu_modules', 'menu_plus', 'accueil']),
    destinationsSortie: Object.freeze(['formulaire', 'fiche', 'apercu_pdf', 'accueil', 'precedent']),
    comportementRetour:
      "Dépile l'historique réel ou ferme la sous-vue (formulaire/fiche/PDF) avec conservation du contexte",
    comportementFermer: 'Ferme la sous-vue active sans perte silencieuse',
  }),
  projet: secondaire(
    'projet',
    'Page du projet',
    ['fiche', 'accueil'],
    ['precedent', 'accueil', 'fiche'],
    "Dépile l'historique réel : revient à la fiche ou au tableau de bord d'où la page a été ouverte",
  ),
  parametres: secondaire(
    'parametres',
    'Paramètres',
    ['menu_modules', 'menu_plus', 'barre_superieure'],
    SORTIES_SECONDAIRES,
    "Dépile l'historique réel sans perte de contexte",
  ),
  equipe: secondaire(
    'equipe',
    'Équipe & Wi-Fi local',
    ['menu_modules', 'menu_plus'],
    SORTIES_SECONDAIRES,
    "Dépile l'historique réel",
  ),
  journal: secondaire(
    'journal',
    "Journal d'audit SHA-256",
    ['menu_modules', 'menu_plus'],
    SORTIES_SECONDAIRES,
    "Dépile l'historique réel",
  ),
  formation: secondaire(
    'formation',
    'Formation hors ligne',
    ['menu_modules', 'menu_plus', 'module'],
    ['precedent', 'accueil', 'apercu_pdf'],
    "Dépile l'historique réel",
  ),
  aide: secondaire(
    'aide',
    'Aide interactive',
    ['menu_modules', 'menu_plus', 'accueil'],
    SORTIES_SECONDAIRES,
    "Dépile l'historique réel",
  ),
  apropos: secondaire(
    'apropos',
    'À propos',
    ['menu_modules', 'menu_plus'],
    SORTIES_SECONDAIRES,
    "Dépile l'historique réel",
  ),
});

// Help topics drawn from the module definitions, so the guide never drifts from the forms.
import type { DefinitionModule } from '../model/definitions';

export interface CartePriseEnMain {
  readonly titre: string;
  readonly texte: string;
}

/** Cards of the "Prise en main" topic; "Paramètres" is set in bold by the screen. */
export const PRISE_EN_MAIN: readonly CartePriseEnMain[] = [
  {
    titre: 'Travail 100 % hors ligne et données locales',
    texte:
      "Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est requise pour saisir, rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.",
  },
  {
    titre: 'Sauvegardes chiffrées et sécurité',
    texte:
      'Dans Paramètres, exportez régulièrement une sauvegarde chiffrée AES-256-GCM protégée par votre phrase secrète. Verrouillez votre session en un clic avec le bouton cadenas dans la barre supérieure.',
  },
];

export interface SujetModule {
  readonly titre: string;
  readonly objet: string;
  readonly document: string;
  /** Labels to fill in: the mandatory fields, or the first four fields when none is mandatory. */
  readonly champs: readonly string[];
}

export function sujetModule(def: DefinitionModule): SujetModule {
  const obligatoires = def.champs.filter((c) => c.obligatoire);
  const champs = (obligatoires.length > 0 ? obligatoires : def.champs.slice(0, 4)).map((c) => c.libelle);
  return {
    titre: `Module : ${def.nom}`,
    objet: def.objetCentral,
    document: def.documents[0]?.nom ?? 'Document A4',
    champs,
  };
}

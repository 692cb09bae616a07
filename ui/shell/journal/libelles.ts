// The journal's stored codes and targets in the words a user reads; the stored values stay
// the reference (they are what the chain hashes) and are shown beside these.
import { moduleParTable } from '../../model/definitions';

const ACTIONS: Readonly<Record<string, string>> = {
  INITIALISATION: "Création de l'appareil maître",
  CREATION: 'Création',
  MODIFICATION: 'Modification',
  SUPPRESSION_GROUPEE: 'Suppression',
  SYNC_TOMBSTONES: 'Suppressions reçues par synchronisation',
  GENERATION_EXEMPLES: 'Exemples chargés',
  EFFACEMENT_EXEMPLES: 'Exemples effacés',
  RESTAURATION_SAUVEGARDE: "Restauration d'une sauvegarde",
  CONFLIT_RESOLU_LOCAL: 'Conflit résolu : version locale gardée',
  CONFLIT_RESOLU_DISTANT: 'Conflit résolu : version reçue prise',
  MAJ_PARAMETRES: "Identité de l'organisation modifiée",
  CHANGEMENT_DEVISE: 'Changement de devise',
  RETRAIT_IMPORT_CSV: 'Import CSV retiré',
  ANNULATION_ACTION: 'Action annulée',
  DEMARRAGE_WIFI_LOCAL: 'Partage Wi-Fi local démarré',
  ARRET_WIFI_LOCAL: 'Partage Wi-Fi local arrêté',
  AJOUT_COLLABORATEUR: 'Collaborateur ajouté',
  REVOCATION_COLLAB: 'Collaborateur révoqué',
  REACTIVATION_COLLAB: 'Collaborateur réactivé',
  REVOCATION_APPAREIL_WIFI: 'Appareil Wi-Fi révoqué',
  INVITATION_VALIDEE: 'Invitation validée',
  ANNULATION_INVITATION: 'Invitation annulée',
};

const CIBLES: Readonly<Record<string, string>> = {
  appareil_maitre: 'Appareil maître',
  tous_modules: 'Tous les modules',
  base_locale: 'Toute la base locale',
  sync_locale: 'Données locales',
  structure: "Identité de l'organisation",
  serveur_lan: 'Serveur Wi-Fi local',
};

/** An unknown code (a newer version's, a damaged entry) is shown as stored. */
export function libelleAction(action: unknown): string {
  const code = String(action ?? '');
  return ACTIONS[code] ?? code;
}

/** "budget_depenses:3f2a9c1b-…" → "Poste budgétaire · 3f2a9c1b"; a store → its module; known words; anything else as stored. */
export function libelleCible(cible: unknown): string {
  const texte = String(cible ?? '');
  if (CIBLES[texte]) return CIBLES[texte];
  const separateur = texte.indexOf(':');
  const table = separateur < 0 ? texte : texte.slice(0, separateur);
  const module = moduleParTable(table);
  if (!module) return texte;
  return separateur < 0 ? module.nom : `${module.objetCentral} · ${texte.slice(separateur + 1, separateur + 9)}`;
}

const deux = (n: number) => String(n).padStart(2, '0');

/** "2026-03-01T13:15:42.123Z" → "01/03/2026 14:15:42" at UTC+1; an unreadable stamp as stored. */
export function horodatageLocal(horodatage: unknown): string {
  const texte = String(horodatage ?? '');
  const d = new Date(texte);
  if (Number.isNaN(d.getTime())) return texte;
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()} ${deux(d.getHours())}:${deux(d.getMinutes())}:${deux(d.getSeconds())}`;
}

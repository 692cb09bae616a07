// Invitations of collaborators: six-digit codes valid 15 minutes, their link and message.
import { octetsAleatoires } from '../core/crypto';

export const DUREE_INVITATION_MS = 900_000;
export const MAX_INVITATIONS = 30;
export const CLE_INVITATIONS = 'invitations_equipe';
export const CHEMIN_REJOINDRE = '/rejoindre-equipe?invite=';

export interface Invitation {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  // The server adds 'reservee' (code accepted, login to come) and 'expiree'.
  statut: 'active' | 'reservee' | 'consommee' | 'annulee' | 'expiree';
  /** Who used the code and when (ms), once 'consommee'; absent from older lists. */
  utilisee_par?: string;
  utilisee_le_ms?: number;
}

export type ResultatValidation = { valide: true } | { valide: false; raison: string };

/** Six digits drawn from the cryptographic random source. */
export function codeInvitation(): string {
  const [n] = new Uint32Array(octetsAleatoires(4).buffer);
  return String(n % 1_000_000).padStart(6, '0');
}

export function lienInvitation(baseAdresse: string, code: string): string {
  return baseAdresse.replace(/\/+$/, '') + CHEMIN_REJOINDRE + code;
}

export function creerInvitation(
  compteId: string,
  identifiant: string,
  nomComplet: string,
  telephone: string,
  baseAdresse: string,
  maintenantMs: number,
  code = codeInvitation(),
): Invitation {
  const expire = maintenantMs + DUREE_INVITATION_MS;
  return {
    code,
    collaborateur_id: compteId,
    identifiant,
    nom_complet: nomComplet,
    telephone_whatsapp: telephone,
    lien_local: lienInvitation(baseAdresse, code),
    cree_le: new Date(maintenantMs).toISOString(),
    expire_le: new Date(expire).toISOString(),
    expire_le_ms: expire,
    statut: 'active',
  };
}

export function validerInvitation(invitation: Invitation, codeSaisi: string, maintenantMs: number): ResultatValidation {
  if (invitation.statut === 'annulee') return { valide: false, raison: 'Cette invitation a été annulée.' };
  if (invitation.statut === 'consommee') return { valide: false, raison: 'Cette invitation a déjà été utilisée.' };
  if (maintenantMs > Date.parse(invitation.expire_le)) {
    return {
      valide: false,
      raison: 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    };
  }
  if (invitation.code !== codeSaisi.trim()) return { valide: false, raison: "Code d'invitation incorrect." };
  return { valide: true };
}

/** Where an invitation stands for the owner's list. */
export type EtatInvitation =
  | { etat: 'active'; resteMs: number }
  | { etat: 'utilisee'; par: string; leMs: number | null }
  | { etat: 'expiree' }
  | { etat: 'annulee' };

export function etatInvitation(inv: Invitation, maintenantMs: number): EtatInvitation {
  if (inv.statut === 'annulee') return { etat: 'annulee' };
  if (inv.statut === 'consommee') {
    const le = typeof inv.utilisee_le_ms === 'number' ? inv.utilisee_le_ms : null;
    return { etat: 'utilisee', par: inv.utilisee_par || inv.identifiant, leMs: le };
  }
  const resteMs = Date.parse(inv.expire_le) - maintenantMs;
  if (inv.statut === 'expiree' || !(resteMs >= 0)) return { etat: 'expiree' };
  return { etat: 'active', resteMs };
}

const dateHeure = (ms: number) => {
  const d = new Date(ms);
  const jour = d.toLocaleDateString('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });
  return `${jour} à ${d.toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit', hour12: false })}`;
};

export function libelleEtatInvitation(e: EtatInvitation): string {
  switch (e.etat) {
    case 'active': {
      const minutes = Math.ceil(e.resteMs / 60_000);
      return minutes <= 1 ? "Active · moins d'une minute restante" : `Active · encore ${minutes} min`;
    }
    case 'utilisee':
      return `Utilisée par ${e.par}${e.leMs === null ? '' : ` le ${dateHeure(e.leMs)}`}`;
    case 'expiree':
      return 'Expirée';
    case 'annulee':
      return 'Annulée';
  }
}

/** The code's invitations that can still be joined become 'annulee'; the others stay as they are. */
export function annulerInvitation(liste: readonly Invitation[], code: string): Invitation[] {
  return liste.map((i) =>
    i.code === code && (i.statut === 'active' || i.statut === 'reservee') ? { ...i, statut: 'annulee' as const } : i,
  );
}

/** The code's invitations become 'consommee', noting who used them and when. */
export function consommerInvitation(liste: readonly Invitation[], code: string, par: string, maintenantMs: number): Invitation[] {
  return liste.map((i) =>
    i.code === code ? { ...i, statut: 'consommee' as const, utilisee_par: par, utilisee_le_ms: maintenantMs } : i,
  );
}

// How far an invitation has gone: the server moves it forward (joined, used, expired), the owner
// may cancel it, and none goes back.
const RANG_STATUT: Record<string, number> = { active: 0, reservee: 1, expiree: 2, consommee: 3, annulee: 3 };
const rang = (inv: { statut?: unknown }) => RANG_STATUT[String(inv.statut)] ?? 0;

/**
 * The owner's list with the server's merged in, code by code: the further state of each code wins
 * (the owner's on a tie), a code only one side knows is kept; the owner's order, then the server's
 * other codes; the 30 first kept.
 */
export function fusionnerInvitations(locales: readonly Invitation[], recues: readonly Invitation[]): Invitation[] {
  const parCode = new Map(recues.filter((i) => i && typeof i === 'object').map((i) => [i.code, i]));
  const resultat = locales.map((locale) => {
    const recue = parCode.get(locale.code);
    parCode.delete(locale.code);
    return recue && rang(recue) > rang(locale) ? recue : locale;
  });
  return [...resultat, ...parCode.values()].slice(0, MAX_INVITATIONS);
}

/** The new invitation first, the 30 newest kept. */
export function ajouterInvitation(liste: readonly Invitation[], invitation: Invitation): Invitation[] {
  return [invitation, ...liste].slice(0, MAX_INVITATIONS);
}

const heureMinutes = (iso: string) =>
  new Date(iso).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit', hour12: false });

export function messageInvitation(nomApplication: string, inv: Invitation, nomWifi: string, nomProprietaire: string): string {
  return [
    "*MIRELO | Invitation à rejoindre l'équipe*",
    '',
    `Bonjour *${inv.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${nomApplication}* est prêt.`,
    '',
    "*1. Rejoignez le Wi-Fi de l'équipe*",
    `Connectez votre appareil à ${nomWifi || "le réseau Wi-Fi de l'équipe"}. L'appareil maître doit être allumé et le partage local actif.`,
    '',
    '*2. Ouvrez votre invitation*',
    inv.lien_local,
    `Code d'invitation : *${inv.code}*`,
    `Valable jusqu'à *${heureMinutes(inv.expire_le)}*, soit 15 minutes après sa génération.`,
    '',
    '*3. Connectez-vous à votre compte*',
    `Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *${inv.identifiant}*, votre mot de passe et votre PIN personnel à six chiffres.`,
    '',
    `Si votre invitation a expiré, demandez-en une nouvelle à ${nomProprietaire}.`,
  ].join('\n');
}

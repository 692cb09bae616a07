// The team screen's storage work: collaborator accounts and the invitation list.
import { type Compte, genererSel, hacherSecret, lireComptes } from '../accounts';
import { transactionEcriture } from '../core/base';
import { nouvelUuid } from '../core/crypto';
import { maintenant } from '../core/horloge';
import { ajouterJournalDansTransaction } from '../core/journal';

export const MESSAGE_SAISIE_COLLABORATEUR =
  'Saisissez le nom complet, l\'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.';
export const MESSAGE_IDENTIFIANT_EXISTANT = 'Cet identifiant existe déjà sur cet appareil.';

export interface SaisieCollaborateur {
  nomComplet: string;
  identifiant: string;
  motDePasse: string;
  pin: string;
  role: string;
  telephone: string;
}

export type ResultatCollaborateur = { ok: true; compte: Compte } | { ok: false; message: string };

/** Checks, salted digests (computed before the transaction), then the account and its journal entry together. */
export async function creerCollaborateur(s: SaisieCollaborateur, acteur: string): Promise<ResultatCollaborateur> {
  const nomComplet = s.nomComplet.trim();
  const identifiant = s.identifiant.trim().toLowerCase();
  if (!nomComplet || !identifiant || s.motDePasse.length < 6 || !/^\d{6}$/.test(s.pin)) {
    return { ok: false, message: MESSAGE_SAISIE_COLLABORATEUR };
  }
  const comptes = await lireComptes();
  if (comptes.some((c) => c.identifiant.toLowerCase() === identifiant)) {
    return { ok: false, message: MESSAGE_IDENTIFIANT_EXISTANT };
  }
  const sel = genererSel(16);
  const [pinHash, mdpHash] = await Promise.all([hacherSecret(s.pin, sel), hacherSecret(s.motDePasse, sel)]);
  const compte: Compte = {
    id: nouvelUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: nomComplet,
    role: s.role,
    sel_hex: sel,
    pin_hash_hex: pinHash,
    mot_de_passe_hash_hex: mdpHash,
    actif: true,
    premier_acces: true,
    telephone_whatsapp: s.telephone.trim(),
    cree_le: maintenant().toISOString(),
  };
  await transactionEcriture(['comptes', 'journal'], async (tx) => {
    await tx.objectStore('comptes').add(compte);
    await ajouterJournalDansTransaction(tx, acteur, 'AJOUT_COLLABORATEUR', identifiant, s.role);
  });
  return { ok: true, compte };
}

/** Revokes or re-enables a collaborator (never the owner), with its journal entry. */
export async function basculerActif(compte: Compte, acteur: string): Promise<Compte> {
  const modifie = { ...compte, actif: compte.actif !== true };
  await transactionEcriture(['comptes', 'journal'], async (tx) => {
    await tx.objectStore('comptes').put(modifie);
    await ajouterJournalDansTransaction(
      tx,
      acteur,
      modifie.actif ? 'REACTIVATION_COLLAB' : 'REVOCATION_COLLAB',
      compte.identifiant,
      compte.role,
    );
  });
  return modifie;
}


// The first set-up's logic: its draft in local storage, its checks and the identity it builds.
import { PAYS, paysParCode, type StructureOrganisation, mentionsPays } from '../documents';
import { estPinValide } from './comptes';

/** What the set-up keeps between visits; never the PIN. */
export interface BrouillonAssistant {
  etape: 1 | 2;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

const CLE_BROUILLON = 'mirelo-assistant-draft-v1';

export const MESSAGE_IDENTIFIANT_OBLIGATOIRE = "L'identifiant Propriétaire est obligatoire.";
export const MESSAGE_PIN_SIX_CHIFFRES = 'Le code PIN doit comporter exactement 6 chiffres.';
export const MESSAGE_PIN_DIFFERENTS = 'Les deux PIN ne correspondent pas.';

/** The fields as the set-up opens on a new device. */
export function brouillonInitial(): BrouillonAssistant {
  return {
    etape: 1,
    identifiant: 'proprietaire',
    nomOrganisme: '',
    paysCode: 'CG',
    villeSignature: 'Brazzaville',
    signataireNom: '',
    signataireFonction: 'Le Directeur',
  };
}

const CHAMPS_TEXTE = ['identifiant', 'nomOrganisme', 'villeSignature', 'signataireNom', 'signataireFonction'] as const;

/** The stored draft over the initial fields: each field only when its stored value has the right type. */
export function lireBrouillon(stockage: Pick<Storage, 'getItem'> | null): BrouillonAssistant {
  const brouillon = brouillonInitial();
  let stocke: unknown;
  try {
    stocke = JSON.parse(stockage?.getItem(CLE_BROUILLON) ?? 'null');
  } catch {
    return brouillon;
  }
  if (typeof stocke !== 'object' || stocke === null) return brouillon;
  const s = stocke as Record<string, unknown>;
  if (s.etape === 1 || s.etape === 2) brouillon.etape = s.etape;
  for (const champ of CHAMPS_TEXTE) {
    const valeur = s[champ];
    if (typeof valeur === 'string') brouillon[champ] = valeur;
  }
  if (typeof s.paysCode === 'string' && PAYS.some((p) => p.code === s.paysCode)) brouillon.paysCode = s.paysCode;
  return brouillon;
}

/** Stores exactly the draft's fields, so nothing else the caller holds (the PIN) can reach storage. */
export function ecrireBrouillon(stockage: Pick<Storage, 'setItem'> | null, b: BrouillonAssistant): void {
  const { etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction } = b;
  const texte = JSON.stringify({ etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction });
  try {
    stockage?.setItem(CLE_BROUILLON, texte);
  } catch {
    // Full or disabled storage: the set-up still works, only the draft is lost.
  }
}

export function effacerBrouillon(stockage: Pick<Storage, 'removeItem'> | null): void {
  try {
    stockage?.removeItem(CLE_BROUILLON);
  } catch {
    // see ecrireBrouillon
  }
}

/**
 * The first message that stops the submit, or null. The PIN is typed twice: it cannot be changed or
 * recovered afterwards, so a typo would lock the owner out for good.
 */
export function verifierAssistant(identifiant: string, pin: string, confirmation: string): string | null {
  if (identifiant.trim() === '') return MESSAGE_IDENTIFIANT_OBLIGATOIRE;
  if (!estPinValide(pin)) return MESSAGE_PIN_SIX_CHIFFRES;
  if (confirmation !== pin) return MESSAGE_PIN_DIFFERENTS;
  return null;
}

/** The organisation identity the set-up stores, with the set-up's own fallbacks for emptied fields. */
export function structureDuBrouillon(b: BrouillonAssistant): StructureOrganisation {
  const pays = paysParCode(b.paysCode);
  return {
    nomOrganisme: b.nomOrganisme.trim() || 'Mon Entreprise',
    niveaux: [],
    paysCode: pays.code,
    devise: pays.deviseAffichee,
    mentionsDroite: mentionsPays(pays),
    villeSignature: b.villeSignature.trim() || 'Brazzaville',
    signataireTitre: '',
    signataireNom: b.signataireNom.trim(),
    signataireFonction: b.signataireFonction.trim() || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}

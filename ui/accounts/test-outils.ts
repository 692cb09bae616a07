// Accounts for tests: stored with a real 600,000-iteration digest, computed once per PIN and file.
import { ecrire } from '../core/base';
import { type Compte, ecrireSession } from './comptes';
import { hacherSecret } from './secrets';

export const PIN_TEST = '123456';
const SEL_TEST = '00112233445566778899aabbccddeeff';
const empreintes = new Map<string, Promise<string>>();

function empreinte(pin: string): Promise<string> {
  let p = empreintes.get(pin);
  if (!p) {
    p = hacherSecret(pin, SEL_TEST);
    empreintes.set(pin, p);
  }
  return p;
}

/** Stores an active owner account (or what `champs` make of it) whose PIN is `pin`. */
export async function ajouterCompte(champs: Partial<Compte> = {}, pin = PIN_TEST): Promise<Compte> {
  const compte: Compte = {
    id: `compte-${champs.identifiant ?? 'proprietaire'}`,
    identifiant: 'proprietaire',
    nom_affiche: champs.identifiant ?? 'proprietaire',
    nom_complet: 'Awa Béa',
    role: 'proprietaire',
    sel_hex: SEL_TEST,
    pin_hash_hex: await empreinte(pin),
    actif: true,
    cree_le: '2026-01-05T08:00:00.000Z',
    ...champs,
  };
  await ecrire('comptes', compte);
  return compte;
}

/** An owner account and its id in the tab's session: the shell opens unlocked, on the dashboard. */
export async function ouvrirSessionProprietaire(champs: Partial<Compte> = {}): Promise<Compte> {
  const compte = await ajouterCompte(champs);
  ecrireSession(compte.id);
  return compte;
}

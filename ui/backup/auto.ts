// The automatic encrypted backup: when the owner has switched it on and typed its passphrase in this
// session, an encrypted file goes to the documents folder at most once a calendar day and only when
// the data changed; the host keeps the 7 newest. The passphrase lives in this module's memory only.
import { lire, ecrire } from '../core/base';
import { sha256Hex } from '../core/crypto';
import { hotePresent } from '../core/hote/detection';
import { elaguerSauvegardesAuto } from '../core/hote/fichiers';
import { maintenant } from '../core/horloge';
import { enregistrerSauvegarde, lireContenuSauvegarde } from './sauvegarde';

export const CLE_SAUVEGARDE_AUTO = 'sauvegarde_automatique';
export const SAUVEGARDES_AUTO_GARDEES = 7;

/** The setting as stored under `parametres`: never the passphrase, nor anything derived from it. */
export interface ReglageSauvegardeAuto {
  active: boolean;
  /** Time of the last automatic backup written. */
  derniere?: string;
  /** SHA-256 of the content (without its time) of that backup, to skip a day with no change. */
  empreinte?: string;
}

export interface EtatSauvegardeAuto {
  reglage: ReglageSauvegardeAuto;
  phraseConnue: boolean;
  /** The last attempt's failure, shown on the settings screen. */
  erreur?: string;
}

let phrase: string | null = null;
let etat: EtatSauvegardeAuto = { reglage: { active: false }, phraseConnue: false };
const abonnes = new Set<(e: EtatSauvegardeAuto) => void>();
let enCours: Promise<unknown> | null = null;

function publier(changement: Partial<EtatSauvegardeAuto>) {
  etat = { ...etat, ...changement, phraseConnue: phrase !== null };
  for (const abonne of abonnes) abonne(etat);
}

export const lireEtatSauvegardeAuto = () => etat;

export function ecouterSauvegardeAuto(abonne: (e: EtatSauvegardeAuto) => void): () => void {
  abonnes.add(abonne);
  return () => abonnes.delete(abonne);
}

/** Reads the stored setting (off when absent or unreadable). */
export async function chargerReglageAuto(): Promise<void> {
  const stocke = (await lire<{ valeur?: unknown }>('parametres', CLE_SAUVEGARDE_AUTO).catch(() => undefined))?.valeur;
  const r = (typeof stocke === 'object' && stocke !== null ? stocke : {}) as Partial<ReglageSauvegardeAuto>;
  publier({
    reglage: {
      active: r.active === true,
      ...(typeof r.derniere === 'string' ? { derniere: r.derniere } : {}),
      ...(typeof r.empreinte === 'string' ? { empreinte: r.empreinte } : {}),
    },
  });
}

async function ecrireReglage(reglage: ReglageSauvegardeAuto): Promise<void> {
  await ecrire('parametres', { cle: CLE_SAUVEGARDE_AUTO, valeur: reglage });
  publier({ reglage });
}

/** Switches on with the passphrase for this session, or off (the passphrase is forgotten). */
export async function activerSauvegardeAuto(active: boolean, phraseSession?: string): Promise<void> {
  phrase = active ? (phraseSession ?? phrase) : null;
  await ecrireReglage({ ...etat.reglage, active });
}

/** Gives the passphrase again after a restart. */
export function definirPhraseAuto(phraseSession: string): void {
  phrase = phraseSession;
  publier({});
}

/** Due when on and no automatic backup was written on this local calendar day. */
export function sauvegardeAutoDue(reglage: ReglageSauvegardeAuto, instant: Date): boolean {
  if (!reglage.active) return false;
  if (!reglage.derniere) return true;
  const derniere = new Date(reglage.derniere);
  return derniere.toDateString() !== instant.toDateString();
}

export type IssueSauvegardeAuto = 'faite' | 'inchangee' | 'pas-due' | 'sans-phrase' | 'echec';

/**
 * Writes an automatic backup if one is due and the data changed since the last one; never two at once.
 * Only where a host saves files: a plain browser would offer a download every day.
 */
export function lancerSauvegardeAuto(structure: unknown): Promise<IssueSauvegardeAuto> {
  if (enCours) return enCours as Promise<IssueSauvegardeAuto>;
  const tache = executer(structure).finally(() => {
    enCours = null;
  });
  enCours = tache;
  return tache;
}

async function executer(structure: unknown): Promise<IssueSauvegardeAuto> {
  const instant = maintenant();
  if (!sauvegardeAutoDue(etat.reglage, instant) || !hotePresent()) return 'pas-due';
  if (phrase === null) return 'sans-phrase';
  try {
    const contenu = await lireContenuSauvegarde(structure);
    const { exporte_le: _heure, ...sansHeure } = contenu;
    const empreinte = sha256Hex(JSON.stringify(sansHeure));
    if (empreinte === etat.reglage.empreinte) return 'inchangee';
    const resultat = await enregistrerSauvegarde(contenu, phrase, true);
    if (!resultat.ok) throw new Error(resultat.message);
    await ecrireReglage({ active: true, derniere: instant.toISOString(), empreinte });
    // A failed clean-up only leaves more files than needed: it is retried after the next backup.
    await elaguerSauvegardesAuto(SAUVEGARDES_AUTO_GARDEES).catch(() => {});
    publier({ erreur: undefined });
    return 'faite';
  } catch (e) {
    publier({ erreur: `Sauvegarde automatique impossible : ${e instanceof Error ? e.message : String(e)}` });
    return 'echec';
  }
}

/** Test seam: forgets the passphrase and the state, as a restart does. */
export function reinitialiserSauvegardeAuto(): void {
  phrase = null;
  enCours = null;
  etat = { reglage: { active: false }, phraseConnue: false };
}

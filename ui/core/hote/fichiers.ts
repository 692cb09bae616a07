// Saving, sharing and rendering files through the host, with a download in a plain browser.
import { nomDossierApp } from '../identite';
import { detecterHote, detecterHoteMobile, texteErreur } from './detection';

export interface ResultatFichier {
  ok: boolean;
  chemin?: string;
  message: string;
  /** Asked to open it: false when the desktop host found no program that could (the file is saved). */
  ouvert?: boolean;
}

export interface ResultatPartage {
  ok: boolean;
  message: string;
}

export interface ResultatRenduPdf {
  ok: boolean;
  pages: unknown[];
  message?: string;
}

// String.fromCharCode takes one argument per byte: slicing keeps large files under the engines'
// argument limits; a multiple of 3 bytes per slice lets the slices' Base64 texts be joined as they are.
const TAILLE_TRANCHE = 3 * 16384;

// Revoking at once could cancel the download before the browser has read the blob.
const DELAI_REVOCATION_MS = 1500;

export function encoderBase64(contenu: Uint8Array | string): string {
  const octets = typeof contenu === 'string' ? new TextEncoder().encode(contenu) : contenu;
  // Native where the engine has it: a backup of thousands of records is tens of megabytes.
  const natif = (octets as Uint8Array & { toBase64?: () => string }).toBase64;
  if (typeof natif === 'function') return natif.call(octets);
  const parties: string[] = [];
  for (let debut = 0; debut < octets.length; debut += TAILLE_TRANCHE) {
    parties.push(btoa(String.fromCharCode(...octets.subarray(debut, debut + TAILLE_TRANCHE))));
  }
  return parties.join('');
}

function telecharger(nomFichier: string, typeMime: string, contenuBase64: string): void {
  const octets = Uint8Array.from(atob(contenuBase64), (c) => c.charCodeAt(0));
  const url = URL.createObjectURL(new Blob([octets], { type: typeMime }));
  const lien = document.createElement('a');
  lien.href = url;
  lien.download = nomFichier;
  document.body.appendChild(lien);
  lien.click();
  lien.remove();
  setTimeout(() => URL.revokeObjectURL(url), DELAI_REVOCATION_MS);
}

export async function enregistrerFichier(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  ouvrirApres = false,
): Promise<ResultatFichier> {
  const hote = detecterHote();
  if (hote) {
    let chemin: string;
    try {
      chemin = String(
        await hote.invoke('enregistrer_fichier_local', {
          dossierApp: nomDossierApp(),
          nomFichier,
          contenuBase64,
          ouvrirApres: false,
        }),
      );
    } catch (e) {
      return { ok: false, message: "Échec d'enregistrement Windows : " + texteErreur(e) };
    }
    const message = 'Fichier enregistré dans : ' + chemin;
    if (!ouvrirApres) return { ok: true, chemin, message };
    // Opened apart, so that the host can say when no program could open the saved file.
    try {
      await hote.invoke('ouvrir_fichier_local', { dossierApp: nomDossierApp(), nomFichier });
      return { ok: true, chemin, message, ouvert: true };
    } catch (e) {
      return { ok: true, chemin, message: `${message}. ${texteErreur(e)}.`, ouvert: false };
    }
  }
  const mobile = detecterHoteMobile();
  if (mobile) {
    try {
      const { path } = await mobile.saveFile({
        filename: nomFichier,
        mimeType: typeMime,
        base64: contenuBase64,
        folder: nomDossierApp(),
        openAfter: ouvrirApres,
      });
      return { ok: true, chemin: path, message: 'Fichier enregistré dans : ' + path };
    } catch (e) {
      return { ok: false, message: "Échec d'enregistrement Android : " + texteErreur(e) };
    }
  }
  try {
    telecharger(nomFichier, typeMime, contenuBase64);
    return { ok: true, chemin: nomFichier, message: 'Fichier « ' + nomFichier + ' » téléchargé.' };
  } catch (e) {
    return { ok: false, message: 'Échec du téléchargement : ' + texteErreur(e) };
  }
}

// Only the mobile shell has a share sheet; elsewhere the file is saved for the user to pass on.
export async function partagerFichier(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  titre = '',
): Promise<ResultatPartage> {
  const mobile = detecterHoteMobile();
  if (typeof mobile?.shareFile === 'function') {
    try {
      await mobile.shareFile({
        filename: nomFichier,
        mimeType: typeMime,
        base64: contenuBase64,
        title: titre || nomFichier,
        folder: nomDossierApp(),
      });
      return { ok: true, message: 'Fenêtre de partage Android ouverte.' };
    } catch (e) {
      return { ok: false, message: 'Partage Android impossible : ' + texteErreur(e) };
    }
  }
  const resultat = await enregistrerFichier(nomFichier, typeMime, contenuBase64, false);
  if (!resultat.ok) return { ok: false, message: resultat.message };
  return { ok: true, message: 'Fichier prêt à partager : ' + (resultat.chemin || nomFichier) };
}

// Page images drawn by the mobile shell, for a preview where the web view cannot show a PDF.
export async function rendrePagesPdfNatif(contenuBase64: string, maxWidth = 1200): Promise<ResultatRenduPdf> {
  const mobile = detecterHoteMobile();
  if (typeof mobile?.renderPdfPages !== 'function') {
    return { ok: false, pages: [], message: 'Rendu PDF natif indisponible hors Android.' };
  }
  try {
    const { pages } = await mobile.renderPdfPages({ base64: contenuBase64, maxWidth });
    const liste = Array.isArray(pages) ? pages : [];
    return { ok: liste.length > 0, pages: liste };
  } catch (e) {
    return { ok: false, pages: [], message: 'Échec rendu PDF natif : ' + texteErreur(e) };
  }
}

/**
 * Keeps the `garder` newest automatic backups of the application's documents folder and removes the
 * older ones; the host touches no other file. Resolves to the number removed (0 without a host).
 */
export async function elaguerSauvegardesAuto(garder: number): Promise<number> {
  const hote = detecterHote();
  if (!hote) return 0;
  return Number(await hote.invoke('elaguer_sauvegardes_auto', { dossierApp: nomDossierApp(), garder }));
}

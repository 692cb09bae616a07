// Images imported as logo, signature or stamp: only images that decode are kept, in a format the
// PDF engine draws (PNG or JPEG), and large ones are scaled down before they are stored, since the
// identity travels whole in every backup and snapshot.
import { encoderBase64 } from '../core/hote/fichiers';

export const MESSAGE_IMAGE_ILLISIBLE = 'Impossible de charger ce fichier image.';
export const MESSAGE_PAS_UNE_IMAGE = "Ce fichier n'est pas une image : choisissez un fichier PNG, JPEG ou WebP.";

/** Files up to this size are stored as they are. */
export const TAILLE_MAX_VISUEL_OCTETS = 1024 * 1024;
/** Longer side of an image scaled down because it was too large. */
const COTE_MAX_VISUEL_PX = 1024;
const QUALITE_JPEG = 0.9;

export type TypeImage = 'image/png' | 'image/jpeg' | 'image/gif' | 'image/webp';

const commencePar = (octets: Uint8Array, signature: readonly number[], decalage = 0) =>
  octets.length >= decalage + signature.length && signature.every((o, i) => octets[decalage + i] === o);
const ascii = (texte: string) => [...texte].map((c) => c.charCodeAt(0));

/** The image type told by the file's first bytes, whatever its name or declared type; null for anything else. */
export function typeImage(octets: Uint8Array): TypeImage | null {
  if (commencePar(octets, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'image/png';
  if (commencePar(octets, [0xff, 0xd8, 0xff])) return 'image/jpeg';
  if (commencePar(octets, ascii('GIF87a')) || commencePar(octets, ascii('GIF89a'))) return 'image/gif';
  if (commencePar(octets, ascii('RIFF')) && commencePar(octets, ascii('WEBP'), 8)) return 'image/webp';
  return null;
}

export const doitEtreReduite = (octets: number) => octets > TAILLE_MAX_VISUEL_OCTETS;

/** Size of a scaled-down image: at most COTE_MAX_VISUEL_PX on its longer side, proportions kept, never enlarged. */
export function dimensionsReduites(largeur: number, hauteur: number): { largeur: number; hauteur: number } {
  const echelle = Math.min(1, COTE_MAX_VISUEL_PX / Math.max(largeur, hauteur));
  return { largeur: Math.max(1, Math.round(largeur * echelle)), hauteur: Math.max(1, Math.round(hauteur * echelle)) };
}

/** Whether RGBA pixels hold any see-through point: such images (stamps, signatures) stay PNG. */
export function aDeLaTransparence(pixels: Uint8ClampedArray): boolean {
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i] < 255) return true;
  return false;
}

/**
 * The format an image is stored in: PNG while it has see-through points (stamps, signatures) or
 * draws flat colours (logos), JPEG for photographs and for large images scaled down.
 */
export function formatStockage(type: TypeImage, transparente: boolean, reduite: boolean): 'image/png' | 'image/jpeg' {
  if (transparente) return 'image/png';
  return type === 'image/jpeg' || reduite ? 'image/jpeg' : 'image/png';
}

/** Whether a file is stored as it came: a PNG or JPEG the PDF engine reads, small enough to keep whole. */
const gardeeTelle = (type: TypeImage, octets: number) =>
  (type === 'image/png' || type === 'image/jpeg') && !doitEtreReduite(octets);

export type IssueVisuel = { ok: true; dataUrl: string } | { ok: false; message: string };

const dataUrl = (type: string, octets: Uint8Array) => `data:${type};base64,${encoderBase64(octets)}`;

/**
 * Decodes the image (throws when it cannot be decoded) and, unless `garder`, redraws it in a
 * canvas, scaled down when it is too large, and encodes it as PNG or JPEG. Answers the data: URL
 * of the new file, or null when the file is kept as it is.
 */
export type Convertisseur = (octets: Uint8Array, type: TypeImage, garder: boolean) => Promise<string | null>;

const convertirDansCanevas: Convertisseur = async (octets, type, garder) => {
  const image = await createImageBitmap(new Blob([octets as BlobPart], { type }));
  try {
    if (garder) return null;
    const reduite = doitEtreReduite(octets.length);
    const { largeur, hauteur } = reduite ? dimensionsReduites(image.width, image.height) : { largeur: image.width, hauteur: image.height };
    const canevas = document.createElement('canvas');
    canevas.width = largeur;
    canevas.height = hauteur;
    const contexte = canevas.getContext('2d');
    if (!contexte) throw new Error('canvas 2d indisponible');
    contexte.drawImage(image, 0, 0, largeur, hauteur);
    const transparente = type !== 'image/jpeg' && aDeLaTransparence(contexte.getImageData(0, 0, largeur, hauteur).data);
    const format = formatStockage(type, transparente, reduite);
    const blob = await new Promise<Blob | null>((fin) => canevas.toBlob(fin, format, QUALITE_JPEG));
    if (!blob) throw new Error('encodage impossible');
    return dataUrl(format, new Uint8Array(await blob.arrayBuffer()));
  } finally {
    image.close();
  }
};

/**
 * The data: URL to store for a chosen file: typed by its first bytes and decoded whatever its
 * type, so that no image the documents cannot draw is accepted. A small PNG or JPEG is kept whole;
 * GIF, WebP and large images are redrawn as PNG or JPEG. A file that is not an image, or that
 * cannot be read or decoded, gives the French message instead.
 */
export async function preparerVisuel(fichier: Blob, convertir: Convertisseur = convertirDansCanevas): Promise<IssueVisuel> {
  let octets: Uint8Array;
  try {
    octets = new Uint8Array(await fichier.arrayBuffer());
  } catch {
    return { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
  }
  const type = typeImage(octets);
  if (!type) return { ok: false, message: MESSAGE_PAS_UNE_IMAGE };
  const garder = gardeeTelle(type, octets.length);
  try {
    const converti = await convertir(octets, type, garder);
    return { ok: true, dataUrl: converti ?? dataUrl(type, octets) };
  } catch {
    return { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
  }
}

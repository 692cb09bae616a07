// QR code of an invitation link: byte mode, level L, the smallest version from 1 to 8 that holds
// the link, mask 0, drawn as an SVG data URL the page shows as an image.
import { create } from 'qrcode';

// Data codewords of versions 1 to 8 at level L; byte mode spends 2 of them on mode and length.
const CAPACITE_L = [19, 34, 55, 80, 108, 136, 156, 194] as const;
const ZONE_CALME = 4;
const TAILLE_PX = 200;
export const COULEUR_QR = '#111318';

/** Smallest version (1–8) holding `n` bytes; 8 when none does. */
export function versionQr(n: number): number {
  const i = CAPACITE_L.findIndex((capacite) => n + 2 <= capacite);
  return i === -1 ? 8 : i + 1;
}

/** The link's UTF-8 bytes as encoded: cut to version 8's capacity when longer. */
export function octetsQr(lien: string): Uint8Array {
  return new TextEncoder().encode(lien).slice(0, CAPACITE_L[7] - 2);
}

/** The SVG text: 200 px square, one path of dark modules on a white square, quiet zone included. */
export function svgQr(lien: string): string {
  const octets = octetsQr(lien);
  const { modules } = create([{ data: octets, mode: 'byte' }], {
    version: versionQr(octets.length),
    errorCorrectionLevel: 'L',
    maskPattern: 0,
  });
  const cote = modules.size + 2 * ZONE_CALME;
  let chemin = '';
  for (let ligne = 0; ligne < modules.size; ligne++) {
    for (let colonne = 0; colonne < modules.size; colonne++) {
      if (modules.get(ligne, colonne)) chemin += `M${colonne + ZONE_CALME} ${ligne + ZONE_CALME}h1v1h-1z`;
    }
  }
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${TAILLE_PX}" height="${TAILLE_PX}" ` +
    `viewBox="0 0 ${cote} ${cote}" shape-rendering="crispEdges">` +
    `<rect width="${cote}" height="${cote}" fill="#ffffff"/><path fill="${COULEUR_QR}" d="${chemin}"/></svg>`
  );
}

/** The image's address: image/svg+xml, UTF-8, URL-encoded. */
export function urlQr(lien: string): string {
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svgQr(lien));
}

// Layout rules that depend on the window: phone layout, width bands, header title size, on-screen keyboard.

const LARGEUR_INCONNUE = 1024;
const HAUTEUR_INCONNUE = 800;

// A size that cannot be read (absent, not a number, zero) takes the given value.
function taille(valeur: number | undefined, inconnue: number): number {
  return typeof valeur === 'number' && Number.isFinite(valeur) && valeur > 0 ? valeur : inconnue;
}

/** Phone layout: at most 639 px wide, or a coarse pointer on a window at most 920 × 500; unreadable sizes count as 1024 × 800. */
export function estDispositionTelephone(f: { largeur?: number; hauteur?: number; pointeurGrossier: boolean }): boolean {
  const largeur = taille(f.largeur, LARGEUR_INCONNUE);
  const hauteur = taille(f.hauteur, HAUTEUR_INCONNUE);
  return largeur <= 639 || (f.pointeurGrossier && hauteur <= 500 && largeur <= 920);
}

/** Tablet band: 640 to 1023 px (back button in the header, narrow side bar). */
export function largeurTablette(largeur: number): boolean {
  return largeur >= 640 && largeur <= 1023;
}

/** Wide band: from 1024 px (full side bar, "Masquer menu", brand logo). */
export function largeurLarge(largeur: number): boolean {
  return largeur >= 1024;
}

/** One size of the header title: font size in px and letter spacing in em. */
export interface EtapeTitre {
  readonly taillePx: number;
  readonly espacementEm: number;
}

/** At most this many shrink steps are tried. */
export const ETAPES_MAX_TITRE = 60;

const arrondi = (n: number, chiffres: number) => Number(n.toFixed(chiffres));

/**
 * Every title size from the largest to the smallest: 16.5 px down to 11.2 by 0.4, then letter
 * spacing down to −0.04 em by 0.005, then 10 px by 0.3. The first entry is the unshrunk title.
 */
export function etapesReductionTitre(): EtapeTitre[] {
  const etapes: EtapeTitre[] = [];
  let taillePx = 16.5;
  let espacementEm = 0;
  etapes.push({ taillePx, espacementEm });
  while (etapes.length <= ETAPES_MAX_TITRE) {
    if (taillePx > 11.2) taillePx = arrondi(Math.max(11.2, taillePx - 0.4), 2);
    else if (espacementEm > -0.04) espacementEm = arrondi(Math.max(-0.04, espacementEm - 0.005), 3);
    else if (taillePx > 10) taillePx = arrondi(Math.max(10, taillePx - 0.3), 2);
    else break;
    etapes.push({ taillePx, espacementEm });
  }
  return etapes;
}

/** The largest title size that does not overflow, or the smallest one when they all do. */
export function tailleTitre(depasse: (taillePx: number, espacementEm: number) => boolean): EtapeTitre {
  const etapes = etapesReductionTitre();
  const trouvee = etapes.find((e) => !depasse(e.taillePx, e.espacementEm));
  return trouvee ?? etapes[etapes.length - 1];
}

// Inputs that never bring up the on-screen keyboard.
const SANS_CLAVIER = new Set(['checkbox', 'radio', 'range', 'file', 'button', 'submit', 'reset', 'image', 'color', 'hidden']);

/**
 * Whether the on-screen keyboard is taken as open ("mirelo-kb-open"): below 640 px wide, while a text
 * control has the focus or the visible viewport is shorter than 78 % of the window.
 */
export function clavierVirtuelOuvert(f: {
  largeur: number;
  hauteurVisible?: number;
  hauteurFenetre?: number;
  elementFocus: { tag: string; type?: string | null } | null;
}): boolean {
  if (!(f.largeur < 640)) return false;
  const tag = f.elementFocus?.tag.toLowerCase();
  if (tag === 'textarea' || tag === 'select') return true;
  if (tag === 'input' && !SANS_CLAVIER.has((f.elementFocus?.type ?? 'text').toLowerCase())) return true;
  const { hauteurVisible, hauteurFenetre } = f;
  return (
    typeof hauteurVisible === 'number' &&
    typeof hauteurFenetre === 'number' &&
    hauteurFenetre > 0 &&
    hauteurVisible < 0.78 * hauteurFenetre
  );
}

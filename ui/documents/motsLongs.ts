// Long words in table cells: a run of characters without a space that is longer than any date,
// code or reference may break anywhere, so that it wraps inside its column instead of widening
// the table past the page. Shorter runs keep their usual breaks, so "28/11/2026" or
// "BUD-2026-6116" stay whole. Shared by the PDF, the preview and the print.

/** Runs of at least this many characters without a space may break between any two characters. */
export const LONGUEUR_MOT_SECABLE = 16;

export interface MorceauTexte {
  texte: string;
  /** True for a long run: it may break anywhere. */
  secable: boolean;
}

const MOT_LONG = new RegExp(`\\S{${LONGUEUR_MOT_SECABLE},}`, 'gu');

/** The text cut into its long runs and the rest, in order; one piece when it holds no long run. */
export function morceauxTexte(texte: string): MorceauTexte[] {
  const morceaux: MorceauTexte[] = [];
  let fin = 0;
  for (const m of texte.matchAll(MOT_LONG)) {
    if (m.index > fin) morceaux.push({ texte: texte.slice(fin, m.index), secable: false });
    morceaux.push({ texte: m[0], secable: true });
    fin = m.index + m[0].length;
  }
  if (fin < texte.length || morceaux.length === 0) morceaux.push({ texte: texte.slice(fin), secable: false });
  return morceaux;
}

/** A single short run (a date, a code, a reference): the preview and the print keep it on one line. */
export const motInsecable = (texte: string) => texte.length < LONGUEUR_MOT_SECABLE && /^\S+$/u.test(texte);

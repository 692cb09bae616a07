// The page description handed to the PDF engine for one document. Pure: the document is not changed.
import { type AlignementCellule, type Densite, type DocumentA4, libelleFormat, profilA4 } from './a4';
import { morceauxTexte } from './motsLongs';

export const COULEURS = {
  bleu: '#1D3F91',
  or: '#E8A808',
  texte: '#111318',
  mentions: '#334155',
  lieu: '#475569',
  pied: '#5A6070',
  regleExterieure: '#64748B',
  regleInterieure: '#94A3B8',
  zebre: '#F8FAFC',
  totaux: '#E4E7EC',
} as const;

/** Engine description: plain JSON-like data (functions only for the footer and table rules). */
export type DefinitionPdf = Record<string, unknown>;

const PADDINGS: Record<Densite, { h: number; v: number }> = {
  compact: { h: 3.5, v: 3 },
  normal: { h: 5, v: 4.8 },
  confort: { h: 7.5, v: 7.2 },
};
const densite = (d: unknown): Densite => (d === 'compact' || d === 'confort' ? d : 'normal');

/** Table text size from the column count. */
export function taillePoliceTableau(orientation: unknown, colonnes: number): number {
  const n = Math.max(1, colonnes);
  return orientation === 'landscape' ? (n >= 8 ? 8 : 8.5) : n >= 6 ? 8.2 : 9;
}

/** Cell padding of the whole table, points. */
export function paddingsTableau(orientation: unknown, d: unknown): { h: number; v: number } {
  const p = PADDINGS[densite(d)];
  return orientation === 'landscape' ? p : { h: Math.max(3.5, p.h - 0.5), v: p.v };
}

/**
 * Extra space above and below a cell's text: rows take their tallest cell's height and the engine
 * cannot align vertically, so "top" pushes the text up and "bottom" down.
 */
export function margesVerticales(a: AlignementCellule | undefined): [number, number] {
  const pas = a?.pad === 'confort' ? 4 : a?.pad === 'compact' ? 1.5 : 2.5;
  if (a?.v === 'top') return [0, 2 * pas];
  if (a?.v === 'bottom') return [2 * pas, 0];
  if (a?.v === 'middle' && a.pad === 'confort') return [pas, pas];
  return [0, 0];
}

/** A cell's text for the engine: long runs as pieces that break anywhere, the rest as it is. */
export function texteCellule(texte: string): string | (string | { text: string; wordBreak: 'break-all' })[] {
  const morceaux = morceauxTexte(texte);
  if (morceaux.length === 1 && !morceaux[0].secable) return texte;
  return morceaux.map((m) => (m.secable ? { text: m.texte, wordBreak: 'break-all' as const } : m.texte));
}

const lignesNonVides = (lignes: readonly (string | undefined)[]) =>
  lignes.filter((l): l is string => typeof l === 'string' && l.trim() !== '');

function blocSignature(doc: DocumentA4): unknown {
  const s = doc.structure;
  const signature = s.apposerSignature && s.signatureDataUrl ? s.signatureDataUrl : undefined;
  const cachet = s.apposerCachet && s.cachetDataUrl ? s.cachetDataUrl : undefined;
  const pile: unknown[] = [
    {
      text: `Fait à ${s.villeSignature?.trim() || '________'}, le ${doc.dateDocument}`,
      fontSize: 8.5,
      color: COULEURS.lieu,
      margin: [0, 0, 0, 5],
    },
    { text: s.signataireFonction?.trim() || 'Le Responsable', fontSize: 10, bold: true, margin: [0, 0, 0, 8] },
  ];
  if (signature || cachet) {
    const images: unknown[] = [];
    if (signature) images.push({ image: signature, fit: [105, 64], width: 'auto' });
    if (cachet) images.push({ image: cachet, fit: [72, 72], width: 'auto' });
    pile.push(
      { columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }], columnGap: 8, margin: [0, 2, 0, 6] },
      { text: 'Signature importée', fontSize: 7, italics: true, color: COULEURS.regleExterieure, margin: [0, 0, 0, 4] },
    );
  } else {
    pile.push({ text: 'Signature et cachet', fontSize: 8, color: COULEURS.pied, margin: [0, 18, 0, 32] });
  }
  const nom = lignesNonVides([s.signataireTitre?.trim(), s.signataireNom?.trim()]).join(' ');
  if (nom) pile.push({ text: nom, fontSize: 10, bold: true, color: COULEURS.bleu });
  return {
    unbreakable: true,
    margin: [0, 22, 0, 0],
    columns: [{ width: '*', text: '' }, { width: 240, stack: pile, alignment: 'center' }],
  };
}

/** The engine's page description of a document. */
export function construireDefinitionPdf(doc: DocumentA4): DefinitionPdf {
  const profil = profilA4(doc.orientation);
  const largeur = profil.largeurUtilePt;
  const n = doc.entetes.length;
  const taille = taillePoliceTableau(profil.orientation, n);
  const padding = paddingsTableau(profil.orientation, doc.densiteTableau);
  const s = doc.structure;
  const bleu = Math.round(0.74 * largeur);

  const alignementColonne = (i: number) => doc.alignements[i];
  const cellule = (texte: string, a: AlignementCellule | undefined, i: number, extra: Record<string, unknown>) => {
    const [dessus, dessous] = margesVerticales(a);
    return {
      text: texteCellule(texte),
      fontSize: taille,
      alignment: a?.h ?? alignementColonne(i) ?? 'left',
      margin: [0, dessus, 0, dessous],
      ...extra,
    };
  };
  const corps: unknown[][] = [];
  if (n > 0) {
    corps.push(
      doc.entetes.map((t, i) =>
        cellule(t, doc.alignementsEntetes?.[i], i, { bold: true, color: '#FFFFFF', fillColor: COULEURS.bleu }),
      ),
    );
    doc.lignes.forEach((ligne, r) => {
      const fond = r % 2 === 1 ? { fillColor: COULEURS.zebre } : {};
      corps.push(doc.entetes.map((_, i) => cellule(ligne[i] ?? '', doc.alignementsCellules?.[r]?.[i], i, fond)));
    });
    if (doc.ligneTotaux && doc.ligneTotaux.length > 0) {
      const totaux = doc.ligneTotaux;
      corps.push(
        doc.entetes.map((_, i) => ({
          text: texteCellule(totaux[i] ?? ''),
          fontSize: taille,
          bold: true,
          fillColor: COULEURS.totaux,
          alignment: alignementColonne(i) ?? 'left',
        })),
      );
    }
  }
  const largeurs =
    doc.largeursColonnes && doc.largeursColonnes.length === n ? doc.largeursColonnes : doc.entetes.map(() => '*');
  const lignesCorps = corps.length;

  const contenu: unknown[] = [
    {
      canvas: [
        { type: 'rect', x: 0, y: 0, w: bleu, h: 5, color: COULEURS.bleu },
        { type: 'rect', x: bleu, y: 0, w: largeur - bleu, h: 5, color: COULEURS.or },
      ],
      margin: [0, 0, 0, 10],
    },
    {
      columns: [
        {
          width: '*',
          stack: lignesNonVides([s.nomOrganisme, ...(s.niveaux ?? [])]),
          fontSize: 9.5,
          bold: true,
          color: COULEURS.bleu,
        },
        {
          width: 108,
          stack: s.afficherLogo && s.logoDataUrl ? [{ image: s.logoDataUrl, fit: [96, 54], alignment: 'center' }] : [],
        },
        {
          width: '*',
          stack: lignesNonVides([
            ...(s.mentionsDroite ?? '').split('\n'),
            doc.reference ? `Réf. : ${doc.reference}` : undefined,
            `Date : ${doc.dateDocument}`,
          ]),
          fontSize: 8.5,
          color: COULEURS.mentions,
          alignment: 'right',
        },
      ],
      columnGap: 10,
      margin: [0, 0, 0, 10],
    },
    {
      canvas: [
        { type: 'line', x1: 0, y1: 0, x2: largeur, y2: 0, lineWidth: 1.5, lineColor: COULEURS.bleu },
        { type: 'line', x1: 0, y1: 3, x2: largeur, y2: 3, lineWidth: 0.8, lineColor: COULEURS.or },
      ],
      margin: [0, 0, 0, 14],
    },
    {
      text: doc.titre.toUpperCase(),
      fontSize: 13.5,
      bold: true,
      color: COULEURS.texte,
      alignment: 'center',
      margin: [0, 0, 0, 12],
    },
  ];
  if (n > 0) {
    const exterieurH = (i: number) => i === 0 || i === lignesCorps;
    const exterieurV = (i: number) => i === 0 || i === n;
    contenu.push({
      id: ID_TABLEAU,
      table: { headerRows: 1, dontBreakRows: true, widths: largeurs, body: corps },
      layout: {
        hLineWidth: (i: number) => (exterieurH(i) || i === 1 ? 0.9 : 0.65),
        vLineWidth: (i: number) => (exterieurV(i) ? 0.9 : 0.65),
        hLineColor: (i: number) => (exterieurH(i) ? COULEURS.regleExterieure : COULEURS.regleInterieure),
        vLineColor: (i: number) => (exterieurV(i) ? COULEURS.regleExterieure : COULEURS.regleInterieure),
        paddingLeft: () => padding.h,
        paddingRight: () => padding.h,
        paddingTop: () => padding.v,
        paddingBottom: () => padding.v,
      },
    });
  }
  if (doc.signable) contenu.push(blocSignature(doc));

  const format = libelleFormat(profil.orientation);
  return {
    pageSize: 'A4',
    pageOrientation: profil.orientation,
    pageMargins: [28, 28, 28, 42],
    info: { title: doc.titre, creator: 'MIRELO Cap Solveo' },
    defaultStyle: { font: 'Roboto', fontSize: profil.taillePolicePt, color: COULEURS.texte },
    content: contenu,
    footer: (page: number, pages: number) => ({
      columns: [
        { width: '*', text: '' },
        { width: '*', text: `${format} · Page ${page} sur ${pages}`, alignment: 'right' },
      ],
      fontSize: 7.5,
      color: COULEURS.pied,
      margin: [28, 8, 28, 0],
    }),
  };
}

/** Marks the document's table in the description, for the check made after layout. */
const ID_TABLEAU = 'tableau-document';
export const MESSAGE_TABLEAU_HORS_PAGE =
  "Mise en page impossible : le tableau ne tient pas dans la page A4. Aucun fichier n'a été enregistré.";

interface NoeudMisEnPage {
  id?: string;
  positions?: unknown[];
  table?: { widths?: { _calcWidth?: number }[]; body?: NoeudMisEnPage[][] };
  layout?: { paddingLeft?: () => number; paddingRight?: () => number };
}

/**
 * Read once the engine has laid the description out (it notes widths and positions in it): the
 * message when the document's table is missing from the pages or wider than them, else null.
 */
export function verifierMiseEnPage(definition: DefinitionPdf): string | null {
  const contenu = (definition.content ?? []) as NoeudMisEnPage[];
  const tableau = contenu.find((n) => n?.id === ID_TABLEAU);
  if (!tableau?.table) return null;
  const largeurs = tableau.table.widths ?? [];
  const entetes = tableau.table.body?.[0] ?? [];
  if (largeurs.some((l) => typeof l?._calcWidth !== 'number')) return MESSAGE_TABLEAU_HORS_PAGE;
  const paddings = (tableau.layout?.paddingLeft?.() ?? 0) + (tableau.layout?.paddingRight?.() ?? 0);
  const total = largeurs.reduce((somme, l) => somme + (l._calcWidth ?? 0) + paddings, 0);
  const [gauche = 0, , droite = 0] = (definition.pageMargins as number[] | undefined) ?? [];
  // The column rules come on top of this: a table that fits sums to less than the width.
  if (total > profilA4(definition.pageOrientation).largeurPt - gauche - droite + 0.5) return MESSAGE_TABLEAU_HORS_PAGE;
  if (entetes.length === 0 || entetes.some((c) => !c.positions?.length)) return MESSAGE_TABLEAU_HORS_PAGE;
  return null;
}

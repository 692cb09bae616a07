// The page description of an A4 portrait title (a certificate or a diploma): the maker's band and
// header, the title, the holder's name, the statement, a summary table and the signed and stamped
// block. The texts come from the caller; the maker's logo, signature and stamp are built in.
// Pure, and loaded with the PDF engine only (the images are inlined in that chunk).
import cachet from '../../assets/medias/titres/cachet-mirelo.png?inline';
import logo from '../../assets/medias/titres/logo-mirelo.png?inline';
import signature from '../../assets/medias/titres/signature-manager.png?inline';
import { COULEURS, type DefinitionPdf } from './definitionPdf';

/** What a title page shows, all texts already written. */
export interface PageTitre {
  /** Title line, printed as given (upper case). */
  titre: string;
  /** The holder's name. */
  beneficiaire: string;
  /** The statement under the name. */
  declaration: string;
  /** Rows of the summary table: label, value. */
  lignes: readonly (readonly [string, string])[];
  reference: string;
  dateReussite: string;
  dateDelivrance: string;
  /** The issuer's brand, e.g. "MIRELO". */
  marque: string;
  slogan: string;
  contact: string;
  /** City written in "Fait à <ville>, le <date>". */
  ville: string;
  /** Function above the signature, e.g. "Le Manager". */
  fonctionSignataire: string;
  nomSignataire: string;
}

const LARGEUR = 523;
const BANDE_BLEUE = 390;
const REGLE = '#94A3B8';

function entete(p: PageTitre): unknown {
  return {
    columns: [
      {
        width: '*',
        stack: [
          { text: p.marque, fontSize: 16, bold: true, color: COULEURS.bleu },
          { text: p.slogan, fontSize: 8.5, italics: true, color: COULEURS.lieu },
          { text: `WhatsApp officiel : ${p.contact}`, fontSize: 8.5, color: COULEURS.mentions, margin: [0, 3, 0, 0] },
        ],
      },
      { width: 130, stack: [{ image: logo, fit: [120, 60], alignment: 'center' }] },
      {
        width: '*',
        alignment: 'right',
        stack: [
          { text: `Réf. : ${p.reference}`, fontSize: 9, bold: true },
          { text: `Réussite : ${p.dateReussite}`, fontSize: 8.5, color: COULEURS.mentions },
          { text: `Délivré le : ${p.dateDelivrance}`, fontSize: 8.5, color: COULEURS.mentions },
        ],
      },
    ],
    margin: [0, 0, 0, 14],
  };
}

function blocSignature(p: PageTitre): unknown {
  return {
    unbreakable: true,
    columns: [
      { width: '*', text: '' },
      {
        width: 270,
        alignment: 'center',
        stack: [
          { text: `Fait à ${p.ville}, le ${p.dateDelivrance}`, fontSize: 9, color: COULEURS.lieu, margin: [0, 0, 0, 4] },
          { text: `POUR ${p.marque.toUpperCase()}`, fontSize: 8.5, bold: true, color: COULEURS.bleu },
          { text: p.fonctionSignataire, fontSize: 12, bold: true, color: COULEURS.texte, margin: [0, 2, 0, 8] },
          {
            columns: [
              { width: '*', text: '' },
              { width: 'auto', image: signature, fit: [118, 76] },
              { width: 'auto', image: cachet, fit: [94, 94] },
              { width: '*', text: '' },
            ],
            columnGap: 10,
            margin: [0, 0, 0, 8],
          },
          {
            canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: COULEURS.or }],
            margin: [0, 0, 0, 6],
          },
          { text: p.nomSignataire, fontSize: 11.5, bold: true, color: COULEURS.bleu },
        ],
      },
    ],
  };
}

/** The engine's description of a one-page A4 portrait title. */
export function construireDefinitionTitre(p: PageTitre): DefinitionPdf {
  return {
    pageSize: 'A4',
    pageOrientation: 'portrait',
    pageMargins: [36, 32, 36, 40],
    info: { title: `${p.titre} — ${p.beneficiaire}`, creator: 'MIRELO Cap Solveo' },
    defaultStyle: { font: 'Roboto', fontSize: 10, color: COULEURS.texte },
    content: [
      {
        canvas: [
          { type: 'rect', x: 0, y: 0, w: BANDE_BLEUE, h: 8, color: COULEURS.bleu },
          { type: 'rect', x: BANDE_BLEUE, y: 0, w: LARGEUR - BANDE_BLEUE, h: 8, color: COULEURS.or },
        ],
        margin: [0, 0, 0, 16],
      },
      entete(p),
      {
        canvas: [
          { type: 'line', x1: 0, y1: 0, x2: LARGEUR, y2: 0, lineWidth: 1.8, lineColor: COULEURS.bleu },
          { type: 'line', x1: 0, y1: 3, x2: LARGEUR, y2: 3, lineWidth: 0.9, lineColor: COULEURS.or },
        ],
        margin: [0, 0, 0, 26],
      },
      { text: p.titre, fontSize: 17, bold: true, color: COULEURS.bleu, alignment: 'center', margin: [0, 0, 0, 14] },
      { text: 'Décerné à', fontSize: 11, color: COULEURS.pied, alignment: 'center', margin: [0, 0, 0, 6] },
      { text: p.beneficiaire, fontSize: 20, bold: true, color: COULEURS.texte, alignment: 'center', margin: [0, 0, 0, 18] },
      { text: p.declaration, fontSize: 11.5, lineHeight: 1.5, alignment: 'center', margin: [24, 0, 24, 24] },
      {
        table: {
          widths: ['*', '*'],
          body: p.lignes.map(([libelle, valeur]) => [
            { text: libelle, bold: true, fillColor: COULEURS.zebre },
            { text: valeur },
          ]),
        },
        layout: {
          hLineWidth: () => 0.75,
          vLineWidth: () => 0.75,
          hLineColor: () => REGLE,
          vLineColor: () => REGLE,
          paddingLeft: () => 8,
          paddingRight: () => 8,
          paddingTop: () => 6,
          paddingBottom: () => 6,
        },
        margin: [24, 0, 24, 28],
      },
      blocSignature(p),
    ],
    footer: (page: number, pages: number) => ({
      columns: [
        { width: '*', text: `${p.marque} — ${p.slogan} · ${p.contact}` },
        { width: 'auto', text: `Réf. ${p.reference} · Page ${page} / ${pages}`, alignment: 'right' },
      ],
      fontSize: 7.5,
      color: COULEURS.pied,
      margin: [36, 8, 36, 14],
    }),
  };
}

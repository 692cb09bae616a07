// Printing: a complete HTML print document of a DocumentA4 (every text escaped), printed through a
// hidden frame so that the application's own page is not what gets printed.
import { annoncerImpression } from '../core/hote/impression';
import { type AlignementCellule, type DocumentA4, libelleFormat, libelleOrientation, type Orientation, profilA4 } from './a4';
import { paddingCss } from './alignement';
import { morceauxTexte, motInsecable } from './motsLongs';

export const echapperHtml = (texte: unknown) =>
  String(texte ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');

// Images are inserted as they are, but only as data: URLs of images: a stored value can never
// point the print frame at another address or break out of the attribute.
const imageSure = (url: string | undefined) =>
  url && /^data:image\/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/=]+$/.test(url) ? url : undefined;

/** A cell's escaped text: a lone date or code on one line, long runs in a span that may break anywhere. */
const celluleHtml = (texte: string) =>
  motInsecable(texte)
    ? `<span class="nw">${echapperHtml(texte)}</span>`
    : morceauxTexte(texte)
    .map((m) => (m.secable ? `<span class="long">${echapperHtml(m.texte)}</span>` : echapperHtml(m.texte)))
    .join('');

const lignes = (valeurs: readonly (string | undefined)[]) =>
  valeurs.filter((v): v is string => typeof v === 'string' && v.trim() !== '');

function styleCellule(a: AlignementCellule | undefined, colonne: string | undefined, densite: DocumentA4['densiteTableau']) {
  return `text-align:${a?.h ?? colonne ?? 'left'};vertical-align:${a?.v ?? 'middle'};padding:${paddingCss(a?.pad ?? densite)}`;
}

export function construireHtmlImpression(doc: DocumentA4): string {
  const profil = profilA4(doc.orientation);
  const s = doc.structure;
  const e = echapperHtml;
  const logo = s.afficherLogo ? imageSure(s.logoDataUrl) : undefined;
  const signature = s.apposerSignature ? imageSure(s.signatureDataUrl) : undefined;
  const cachet = s.apposerCachet ? imageSure(s.cachetDataUrl) : undefined;
  const droite = lignes([
    ...(s.mentionsDroite ?? '').split('\n'),
    doc.reference ? `Réf. : ${doc.reference}` : undefined,
    `Date : ${doc.dateDocument}`,
  ]);
  const densite = doc.densiteTableau ?? 'normal';
  let table = '';
  if (doc.entetes.length > 0) {
    const th = doc.entetes
      .map((t, i) => `<th style="${styleCellule(doc.alignementsEntetes?.[i], doc.alignements[i], densite)}">${celluleHtml(t)}</th>`)
      .join('');
    const corps = doc.lignes
      .map(
        (ligne, r) =>
          `<tr>${doc.entetes
            .map((_, i) => `<td style="${styleCellule(doc.alignementsCellules?.[r]?.[i], doc.alignements[i], densite)}">${celluleHtml(ligne[i] ?? '')}</td>`)
            .join('')}</tr>`,
      )
      .join('');
    const totaux =
      doc.ligneTotaux && doc.ligneTotaux.length > 0
        ? `<tr class="tot">${doc.entetes
            .map((_, i) => `<td style="${styleCellule({ v: 'middle' }, doc.alignements[i], densite)}">${celluleHtml(doc.ligneTotaux?.[i] ?? '')}</td>`)
            .join('')}</tr>`
        : '';
    table = `<table><thead><tr>${th}</tr></thead><tbody>${corps}${totaux}</tbody></table>`;
  }
  let bloc = '';
  if (doc.signable) {
    const nom = lignes([s.signataireTitre?.trim(), s.signataireNom?.trim()]).join(' ');
    const images =
      signature || cachet
        ? `<div class="imgs">${signature ? `<img src="${signature}" alt="" style="max-height:66px;max-width:130px">` : ''}${
            cachet ? `<img src="${cachet}" alt="" style="max-height:76px;max-width:76px">` : ''
          }</div><div class="note">Signature importée</div>`
        : '<div class="place">Signature et cachet</div>';
    bloc =
      `<div class="sig"><div>Fait à ${e(s.villeSignature?.trim() || '________')}, le ${e(doc.dateDocument)}</div>` +
      `<div><b>${e(s.signataireFonction?.trim() || 'Le Responsable')}</b></div>${images}` +
      (nom ? `<div class="nom">${e(nom)}</div>` : '') +
      '</div>';
  }
  const paysage = profil.orientation === 'landscape';
  return `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>${e(doc.titre)}</title>
<style>
@page{size:A4 ${profil.orientation};margin:${profil.margeCssMm}mm}
body{font-family:Inter,Arial,sans-serif;color:#111318;background:#fff;margin:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.bande{height:5px;background:linear-gradient(90deg,#1D3F91 0 74%,#E8A808 74% 100%);margin-bottom:10px}
.entete{display:grid;grid-template-columns:1fr auto 1fr;gap:14px;padding-bottom:12px;border-bottom:2px solid #1D3F91;margin-bottom:16px}
.org{font-weight:800;color:#1D3F91;font-size:15px;white-space:pre-line}
.droite{text-align:right;font-size:11.5px;color:#334155;white-space:pre-line}
h1{text-align:center;font-size:16px;text-transform:uppercase;margin:0 0 14px}
table{width:100%;border-collapse:collapse;border:1pt solid #64748B;font-size:${paysage ? 11 : 12}px;table-layout:auto}
thead{display:table-header-group}tr{break-inside:avoid;page-break-inside:avoid}
th{background:#1D3F91;color:#fff;border:.75pt solid #93A8D8}
td{border:.75pt solid #94A3B8}.long{overflow-wrap:anywhere;word-break:break-all}.nw{white-space:nowrap}
tbody tr:nth-child(even){background:#F8FAFC}tr.tot{background:#E4E7EC}tr.tot td{font-weight:bold}
.sig{margin:24px 0 0 auto;width:270px;text-align:center;font-size:12px;break-inside:avoid;page-break-inside:avoid}
.imgs{display:flex;justify-content:center;gap:8px;margin:4px 0}.note{font-size:10px;font-style:italic;color:#64748B}
.place{font-size:11px;color:#64748B;margin:26px 0 34px}.nom{font-weight:800;color:#1D3F91}
.pied{margin-top:20px;padding-top:8px;border-top:1px solid #CBD5E1;display:flex;justify-content:space-between;font-size:10.5px;color:#5A6070}
</style></head><body>
<div class="bande"></div>
<div class="entete"><div class="org">${e(s.nomOrganisme)}</div><div>${logo ? `<img src="${logo}" alt="" style="max-height:54px;max-width:110px">` : ''}</div><div class="droite">${droite.map(e).join('\n')}</div></div>
<h1>${e(doc.titre)}</h1>
${table}
${bloc}
<div class="pied"><span></span><span>${libelleFormat(profil.orientation)} · Page 1 / 1</span></div>
</body></html>`;
}

export interface ResultatImpression {
  ok: boolean;
  message: string;
}

export const MESSAGE_IMPRESSION_ENVOYEE = "Aperçu d'impression A4 envoyé vers l'imprimante.";
export const MESSAGE_FENETRE_IMPRESSION = "Fenêtre d'impression ouverte.";

function imprimerFenetre(orientation: Orientation): ResultatImpression {
  void annoncerImpression(orientation).then(() => {
    try {
      window.print();
    } catch {
      // The platform's dialog could not open; nothing else to try.
    }
  });
  return { ok: true, message: MESSAGE_FENETRE_IMPRESSION };
}

/**
 * Prints HTML through a hidden frame; where the frame cannot be used, the main window's dialog
 * opens. The window's print dialog is told the orientation, on A4.
 */
export function imprimerHtmlA4(html: string, orientation: Orientation = 'portrait'): ResultatImpression {
  let cadre: HTMLIFrameElement | null = null;
  try {
    cadre = document.createElement('iframe');
    cadre.setAttribute('style', 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden');
    cadre.setAttribute('data-testid', 'cadre-impression');
    document.body.appendChild(cadre);
    const fenetre = cadre.contentWindow;
    const document2 = fenetre?.document;
    if (!fenetre || !document2) {
      cadre.remove();
      return imprimerFenetre(orientation);
    }
    document2.open();
    document2.write(html);
    document2.close();
    const aRetirer = cadre;
    setTimeout(async () => {
      await annoncerImpression(orientation);
      try {
        fenetre.focus();
        fenetre.print();
      } catch {
        imprimerFenetre(orientation);
      }
      setTimeout(() => aRetirer.remove(), 3000);
    }, 180);
    return { ok: true, message: MESSAGE_IMPRESSION_ENVOYEE };
  } catch {
    cadre?.remove();
    return imprimerFenetre(orientation);
  }
}

export const imprimerDocument = (doc: DocumentA4) =>
  imprimerHtmlA4(construireHtmlImpression(doc), profilA4(doc.orientation).orientation);

/** Status line after a print request, or after one that threw (`erreur`). */
export function messageImpression(r: ResultatImpression | null, orientation: Orientation, erreur?: unknown): string {
  if (erreur !== undefined) return `Erreur impression : ${erreur instanceof Error ? erreur.message : String(erreur)}`;
  const libelle = libelleOrientation(orientation);
  if (r?.message) return `${r.message} (${libelle})`;
  return r?.ok ? `Impression prête (${libelle}).` : 'Impression impossible.';
}

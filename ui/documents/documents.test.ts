import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DefinitionModule } from '../model/definitions';
import { moduleParId } from '../model/definitions';
import type { DocumentA4 } from './a4';
import {
  CLE_ALIGNEMENT,
  compterAjustements,
  appliquerAjustement,
  enregistrerReglagesAlignement,
  lireReglagesAlignement,
  normaliserReglages,
  reinitialiserAlignement,
  resoudreAlignement,
} from './alignement';
import { echelleAjustee, echelleZoom, nombrePagesApercu } from './apercu';
import { construireDefinitionPdf, margesVerticales, taillePoliceTableau, texteCellule } from './definitionPdf';
import { colonnesListe, construireDocumentModule, documentFicheVierge } from './documentModule';
import { construireHtmlImpression, imprimerDocument } from './impression';
import { morceauxTexte } from './motsLongs';
import { lireOrientations, memoriserOrientation, CLE_ORIENTATIONS } from './orientations';
import { structureParDefaut } from './organisation';
import { avecExtensionPdf, messageExportPdf } from './pdf';

const structure = { ...structureParDefaut(), devise: 'FCFA' };
const contexte = { structure };

// Seven fields: a code, texts, an amount, a computed amount, a date and a long text.
const petit: DefinitionModule = {
  ...moduleParId('module1'),
  id: 'essai',
  nom: 'Essai',
  colonnes: ['code', 'nom', 'montant'],
  champs: [
    { cle: 'code', libelle: 'Code', type: 'texte' },
    { cle: 'nom', libelle: 'Nom', type: 'texte' },
    { cle: 'montant', libelle: 'Montant', type: 'montant' },
    { cle: 'reste_du', libelle: 'Reste dû', type: 'calcule', calcule: () => 0 },
    { cle: 'date_fin', libelle: 'Date fin', type: 'date' },
    { cle: 'notes', libelle: 'Notes', type: 'textarea' },
    { cle: 'ville', libelle: 'Ville', type: 'texte' },
  ],
};
const fiche = (n: number, extra = {}) => ({ id: `id-${n}-abcdefgh`, code: `C${n}`, nom: ` Nom ${n} `, montant: 1000 * n, ...extra });

describe('record sheet', () => {
  it('portrait: one row per field, amounts in the currency, "—" for empty text; landscape packs 7 fields in 4 rows', () => {
    const doc = construireDocumentModule(petit, [fiche(1, { montant: undefined })], 'Fiche', 'portrait', 'fiche', contexte);
    expect(doc.entetes).toEqual(['Rubrique', 'Information enregistrée']);
    expect(doc.lignes.slice(0, 4)).toEqual([
      ['Code', 'C1'],
      ['Nom', 'Nom 1'],
      ['Montant', '0 FCFA'],
      ['Reste dû', '0 FCFA'],
    ]);
    expect(doc.lignes[4]).toEqual(['Date fin', '—']);
    expect([doc.reference, doc.ligneTotaux, doc.largeursColonnes]).toEqual(['C1', undefined, ['34%', '66%']]);

    const paysage = construireDocumentModule(petit, [fiche(1)], 'Fiche', 'landscape', 'fiche', contexte);
    expect(paysage.lignes).toHaveLength(4);
    expect(paysage.lignes[3]).toEqual(['Reste dû', '0 FCFA', '', '']);
    expect(paysage.lignes[0]).toEqual(['Code', 'C1', 'Date fin', '—']);
  });

  it('reference falls back to the start of the id', () => {
    const doc = construireDocumentModule(petit, [{ id: '12345678-xyz' }], 'F', 'portrait', 'fiche', contexte);
    expect(doc.reference).toBe('12345678');
  });
});

describe('table listing', () => {
  it('one record: no totals, its reference; several: "TOTAL (n)" under money columns only', () => {
    const un = construireDocumentModule(petit, [fiche(1)], 'État', 'portrait', 'liste', contexte);
    expect([un.ligneTotaux, un.reference]).toEqual([undefined, 'C1']);
    const trois = construireDocumentModule(petit, [fiche(1), fiche(2), fiche(3, { montant: '' })], 'État', 'portrait', 'liste', contexte);
    expect(trois.reference).toBeUndefined();
    expect(trois.ligneTotaux).toEqual(['TOTAL (3)', '', '3 000 FCFA']);
    // Listing cells keep untrimmed text, empty when missing.
    expect(trois.lignes[0]).toEqual(['C1', ' Nom 1 ', '1 000 FCFA']);
    expect(trois.lignes[2][2]).toBe('0 FCFA');
    const onze = Array.from({ length: 11 }, (_, i) => fiche(i, { montant: 999_999_999_999_999 }));
    const total = construireDocumentModule(petit, onze, 'État', 'portrait', 'liste', contexte).ligneTotaux;
    expect(total?.[2]).toBe('10 999 999 999 999 989 FCFA');
  });

  it('landscape adds non-textarea fields up to 9 columns; portrait never exceeds 6', () => {
    expect(colonnesListe(petit, 'landscape')).toEqual(['code', 'nom', 'montant', 'reste_du', 'date_fin', 'ville']);
    const m1 = moduleParId('module1');
    const paysage = colonnesListe(m1, 'landscape');
    expect(paysage.length).toBeLessThanOrEqual(9);
    expect(paysage.slice(0, m1.colonnes.length)).toEqual(m1.colonnes.slice(0, 9));
    expect(paysage.every((cle) => m1.champs.find((c) => c.cle === cle)?.type !== 'textarea')).toBe(true);
    expect(colonnesListe({ ...petit, colonnes: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'] }, 'portrait')).toHaveLength(6);
  });

  it('cells follow the stored settings: a column override, a cell override over it, the global density', () => {
    const reglages = normaliserReglages({
      densiteGlobale: 'compact',
      colonnes: { nom: { h: 'right' } },
      cellules: { 'id-2-abcdefgh::nom': { h: 'center', v: 'bottom' }, '__header__::code': { v: 'top' } },
    });
    const doc = construireDocumentModule(petit, [fiche(1), fiche(2)], 'É', 'portrait', 'liste', { structure, reglages });
    expect(doc.alignements).toEqual(['center', 'right', 'right']);
    expect(doc.alignementsEntetes?.[0]).toEqual({ h: 'center', v: 'top', pad: 'compact' });
    expect(doc.alignementsCellules?.[0][1]).toEqual({ h: 'right', v: 'middle', pad: 'compact' });
    expect(doc.alignementsCellules?.[1][1]).toEqual({ h: 'center', v: 'bottom', pad: 'compact' });
    expect(doc.densiteTableau).toBe('compact');
  });
});

describe('blank form', () => {
  it.each([
    ['portrait', 12, 8, 8.2],
    ['landscape', 10, 11, 8],
  ] as const)('%s: %i numbered lines, %i columns at %d pt, no computed field, no signature', (o, lignes, colonnes, taille) => {
    const doc = documentFicheVierge(moduleParId('module1'), structure, o);
    expect(doc.lignes.map((l) => l[0])).toEqual(Array.from({ length: lignes }, (_, i) => String(i + 1)));
    expect(doc.lignes.every((l) => l.at(-2) === '[ ]')).toBe(true);
    expect(doc.entetes).toHaveLength(colonnes);
    expect(taillePoliceTableau(o, doc.entetes.length)).toBe(taille);
    expect(doc.signable).toBe(false);
  });

  it('lists every eligible field of a small module, never a computed one', () => {
    expect(documentFicheVierge(petit, structure, 'landscape').entetes).toEqual([
      'Repère', 'Code', 'Nom', 'Montant', 'Date fin', 'Notes', 'Ville', 'Reporté', 'Réf. app',
    ]);
    expect(documentFicheVierge(moduleParId('module1'), structure, 'portrait').entetes).toEqual([
      'Repère', 'Code projet', 'Intitulé du projet', 'Type de projet', 'Priorité', 'Date lancement', 'Reporté', 'Réf. app',
    ]);
  });
});

const docBase = (x: Partial<DocumentA4> = {}): DocumentA4 => ({
  titre: 'État — Projets de vie et objectifs',
  dateDocument: '01/02/2026',
  structure,
  entetes: ['A', 'B'],
  lignes: [['1', '2'], ['3', '4']],
  alignements: ['left', 'right'],
  signable: true,
  typeDocument: 'liste',
  ...x,
});

// Texts anywhere in a description, depth first.
function textes(noeud: unknown): string[] {
  if (typeof noeud === 'string') return [noeud];
  if (Array.isArray(noeud)) return noeud.flatMap(textes);
  if (noeud && typeof noeud === 'object') return Object.values(noeud).flatMap(textes);
  return [];
}
const table = (def: Record<string, unknown>) =>
  (def.content as Record<string, unknown>[]).find((b) => 'table' in b)?.table as { widths: unknown[]; body: Record<string, unknown>[][]; headerRows: number; dontBreakRows: boolean };

describe('PDF description', () => {
  it('title in upper case, repeated unsplittable header, zebra rows, footer "A4 Portrait · Page n sur N"', () => {
    const def = construireDefinitionPdf(docBase());
    expect(textes(def.content)).toContain('ÉTAT — PROJETS DE VIE ET OBJECTIFS');
    const t = table(def);
    expect([t.headerRows, t.dontBreakRows]).toEqual([1, true]);
    expect(t.body[0][0]).toMatchObject({ bold: true, color: '#FFFFFF', fillColor: '#1D3F91' });
    expect([t.body[1][0].fillColor, t.body[2][0].fillColor]).toEqual([undefined, '#F8FAFC']);
    expect(t.body[1][1].alignment).toBe('right');
    const pied = (def.footer as (p: number, n: number) => unknown)(2, 2);
    expect(textes(pied)).toContain('A4 Portrait · Page 2 sur 2');
    expect(def.pageOrientation).toBe('portrait');
  });

  it.each([
    ['landscape', 9, 8],
    ['landscape', 7, 8.5],
    ['portrait', 6, 8.2],
    ['portrait', 5, 9],
  ] as const)('%s with %i columns uses %d pt', (o, n, taille) => {
    const entetes = Array.from({ length: n }, (_, i) => `C${i}`);
    const t = table(construireDefinitionPdf(docBase({ orientation: o, entetes, lignes: [], alignements: [] })));
    expect(t.body[0][0].fontSize).toBe(taille);
  });

  it('column widths only when their count matches the headers', () => {
    expect(table(construireDefinitionPdf(docBase({ largeursColonnes: ['30%', '70%'] }))).widths).toEqual(['30%', '70%']);
    expect(table(construireDefinitionPdf(docBase({ largeursColonnes: ['100%'] }))).widths).toEqual(['*', '*']);
  });

  it.each([
    [{ v: 'top' }, [0, 5]],
    [{ v: 'bottom', pad: 'confort' }, [8, 0]],
    [{ v: 'middle', pad: 'confort' }, [4, 4]],
    [{ v: 'middle', pad: 'compact' }, [0, 0]],
    [undefined, [0, 0]],
  ] as const)('vertical placement %j adds %j', (a, attendu) => {
    expect(margesVerticales(a)).toEqual(attendu);
  });

  it.each([
    ['no image applied: the placeholder', {}, ['Signature et cachet'], ['Signature importée']],
    ['only the stamp: the stamp and the note', { apposerCachet: true, cachetDataUrl: 'data:image/png;base64,AAAA' }, ['Signature importée'], ['Signature et cachet']],
    ['a stored signature not applied stays out', { signatureDataUrl: 'data:image/png;base64,AAAA' }, ['Signature et cachet'], []],
  ])('signature block: %s', (_, identite, presents, absents) => {
    const def = construireDefinitionPdf(docBase({ structure: { ...structure, ...identite } }));
    const tout = textes(def.content);
    for (const t of presents) expect(tout).toContain(t);
    for (const t of absents) expect(tout).not.toContain(t);
    expect((def.content as Record<string, unknown>[]).at(-1)?.unbreakable).toBe(true);
  });

  it('leaves the document unchanged', () => {
    const doc = docBase();
    const copie = structuredClone(doc);
    construireDefinitionPdf(doc);
    expect(doc).toEqual(copie);
  });
});

describe('alignment settings', () => {
  beforeEach(() => localStorage.clear());

  it('normalisation keeps only valid members and drops empty entries', () => {
    expect(
      normaliserReglages({
        densiteGlobale: 'large',
        colonnes: { a: { h: 'justify', v: 'top' }, b: { pad: 'large' } },
        cellules: 'x',
      }),
    ).toEqual({ densiteGlobale: 'normal', colonnes: { a: { v: 'top' } }, cellules: {} });
    localStorage.setItem(CLE_ALIGNEMENT, '{pas du json');
    expect(lireReglagesAlignement('module1')).toEqual({ densiteGlobale: 'normal', colonnes: {}, cellules: {} });
  });

  it('counts "Alignement (4)", stores per module, and reset leaves the defaults', () => {
    const r = enregistrerReglagesAlignement('module3', {
      densiteGlobale: 'compact',
      colonnes: { montant_total: { h: 'right' } },
      cellules: { 'x::a': { v: 'bottom' }, '__header__::designation': { v: 'bottom' } },
    });
    enregistrerReglagesAlignement('module1', { densiteGlobale: 'confort' });
    expect(compterAjustements(r)).toBe(4);
    expect(lireReglagesAlignement('module3')).toEqual(r);
    reinitialiserAlignement('module3');
    const stocke = JSON.parse(localStorage.getItem(CLE_ALIGNEMENT) ?? '{}');
    expect(stocke.module3).toEqual({ densiteGlobale: 'normal', colonnes: {}, cellules: {} });
    expect(stocke.module1.densiteGlobale).toBe('confort');
  });

  it('a column choice does not override a cell that has its own; without a target only spacing acts', () => {
    let r = appliquerAjustement(normaliserReglages({}), { ligne: 'r1', colonne: 'nom' }, 'cellule', { h: 'left' });
    r = appliquerAjustement(r, { ligne: 'r2', colonne: 'nom' }, 'colonne', { h: 'right' });
    expect(resoudreAlignement(r, 'r1', 'nom', 'texte').h).toBe('left');
    expect(resoudreAlignement(r, 'r2', 'nom', 'texte').h).toBe('right');
    expect(appliquerAjustement(r, null, 'cellule', { h: 'center' })).toBe(r);
    expect(appliquerAjustement(r, null, 'cellule', { pad: 'confort' }).densiteGlobale).toBe('confort');
  });
});

describe('orientation memory', () => {
  beforeEach(() => localStorage.clear());

  it('invalid members take their defaults; a change stores the kind and "derniere"', () => {
    localStorage.setItem(CLE_ORIENTATIONS, JSON.stringify({ fiche: 'landscape', liste: 'oblique' }));
    expect(lireOrientations()).toEqual({ fiche: 'landscape', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' });
    expect(memoriserOrientation('vierge', 'portrait')).toMatchObject({ vierge: 'portrait', derniere: 'portrait', fiche: 'landscape' });
    expect(lireOrientations().vierge).toBe('portrait');
  });
});

describe('preview', () => {
  it.each([
    [16, 'portrait', 1],
    [17, 'portrait', 2],
    [25, 'landscape', 3],
    [0, 'landscape', 1],
  ] as const)('%i rows in %s make %i page(s)', (lignes, o, pages) => {
    expect(nombrePagesApercu(lignes, o)).toBe(pages);
  });

  it('"Page" never goes above 100 %, "+" stops at 200 % and "−" at 20 %', () => {
    expect(echelleAjustee('page', { largeur: 3000, hauteur: 3000 }, 'portrait')).toBe(1);
    let e = 1.9;
    for (let i = 0; i < 5; i += 1) e = echelleZoom(e, 1);
    expect(e).toBe(2);
    for (let i = 0; i < 30; i += 1) e = echelleZoom(e, -1);
    expect(e).toBe(0.2);
  });

  // A phone's stage gives the sheet its whole width; a wider one keeps a 20 px margin.
  it.each([
    [{ largeur: 1000, hauteur: 600 }, 'landscape', 0.8727],
    [{ largeur: 375, hauteur: 700 }, 'portrait', 0.4723],
    [{ largeur: 375, hauteur: 700 }, 'landscape', 0.3339],
  ] as const)('"Largeur" on a %j stage in %s: %f', (scene, o, echelle) => {
    expect(echelleAjustee('largeur', scene, o)).toBe(echelle);
  });
});

describe('long words in cells', () => {
  const long = 'X'.repeat(80);
  it.each([
    ['dates, codes and amounts stay one piece', '28/11/2026 BUD-2026-6116 2 611 450 000 FCFA', [['28/11/2026 BUD-2026-6116 2 611 450 000 FCFA', false]]],
    ['a 16-character run may break', 'ABCDEFGHIJKLMNOP', [['ABCDEFGHIJKLMNOP', true]]],
    ['only the long run may break', `Lot ${long} fin`, [['Lot ', false], [long, true], [' fin', false]]],
    ['empty', '', [['', false]]],
  ])('%s', (_cas, texte, attendu) => {
    expect(morceauxTexte(texte).map((m) => [m.texte, m.secable])).toEqual(attendu);
  });

  it('the PDF breaks only the long run; preview and print wrap it in a breakable span', () => {
    expect(texteCellule('28/11/2026')).toBe('28/11/2026');
    expect(texteCellule(`Lot ${long}`)).toEqual(['Lot ', { text: long, wordBreak: 'break-all' }]);
    const html = construireHtmlImpression(docBase({ lignes: [[`<${long}>`, '28/11/2026']] }));
    expect(html).toContain(`<span class="long">&lt;${long}&gt;</span>`);
    expect(html).toContain('><span class="nw">28/11/2026</span></td>');
    expect(html).not.toMatch(/td\{[^}]*overflow-wrap/);
  });
});

describe('print HTML', () => {
  it('escapes every text, keeps only image data URLs, and ends with "Page 1 / 1" whatever the rows', () => {
    const hostile = '<img src=x onerror=alert(1)>';
    const html = construireHtmlImpression(
      docBase({
        titre: `R&D ${hostile}`,
        lignes: Array.from({ length: 40 }, () => [hostile, '"q"']),
        structure: { ...structure, nomOrganisme: hostile, afficherLogo: true, logoDataUrl: 'javascript:alert(1)"' },
      }),
    );
    expect(html).not.toContain('<img src=x');
    expect(html).not.toContain('javascript:');
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('R&amp;D');
    expect(html).toContain('&quot;q&quot;');
    expect(html.trimEnd().endsWith('<span>A4 Portrait · Page 1 / 1</span></div>\n</body></html>')).toBe(true);
    expect(html).toContain('@page{size:A4 portrait;margin:12mm}');
  });
});

describe('printing in the window', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each(['landscape', 'portrait'] as const)('a %s document tells the window its orientation, and prints once it is noted', async (o) => {
    vi.useFakeTimers();
    const annonces: string[] = [];
    const imprime = vi.fn(() => annonces.push('print'));
    const noter = (v: string) => new Promise((fin) => setTimeout(() => fin(annonces.push(v)), 50));
    vi.stubGlobal('webkit', { messageHandlers: { mireloImpression: { postMessage: noter } } });
    vi.stubGlobal('print', imprime);
    const r = imprimerDocument(docBase({ orientation: o }));
    const cadre = document.querySelector<HTMLIFrameElement>('[data-testid="cadre-impression"]');
    if (cadre?.contentWindow) cadre.contentWindow.print = imprime;
    await vi.advanceTimersByTimeAsync(300);
    expect(r.ok).toBe(true);
    // The announce is noted 50 ms after it is posted: the print comes after that.
    expect(annonces).toEqual([o, 'print']);
  });
});

describe('file names and messages', () => {
  it.each([
    ['etat', 'etat.pdf'],
    ['etat.pdf', 'etat.pdf'],
    ['ETAT.PDF', 'ETAT.PDF'],
  ])('%s is saved as %s', (nom, attendu) => expect(avecExtensionPdf(nom)).toBe(attendu));

  it.each([
    [{ ok: true, message: 'Fichier enregistré dans : /d/x.pdf' }, undefined, 'Fichier enregistré dans : /d/x.pdf (Paysage (A4 horizontal))'],
    [{ ok: true, message: '' }, undefined, 'Export PDF terminé (Paysage (A4 horizontal)).'],
    [{ ok: false, message: '' }, undefined, "Échec de l'export PDF."],
    [null, new Error('police absente'), 'Erreur export PDF : police absente'],
  ])('%j → %s', (r, erreur, attendu) => expect(messageExportPdf(r, 'landscape', erreur)).toBe(attendu));
});

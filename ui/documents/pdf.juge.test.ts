// @vitest-environment node
// PDFs made by the real engine, judged by Debian's poppler-utils: page size and count, embedded
// Roboto fonts, and the extracted text. One page image is kept in build/documents/.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { moduleParId } from '../model/definitions';
import type { Orientation } from './a4';
import { construireDefinitionPdf, MESSAGE_TABLEAU_HORS_PAGE } from './definitionPdf';
import { construireDocumentModule, documentFicheVierge } from './documentModule';
import { structureParDefaut } from './organisation';
import { pdfEnBase64 } from './moteurPdf';

const present = (outil: string) => {
  try {
    execFileSync(outil, ['-v'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};
const poppler = present('pdfinfo');
const dossier = mkdtempSync(join(tmpdir(), 'mirelo-pdf-'));
const structure = { ...structureParDefaut(), devise: 'FCFA', nomOrganisme: 'Coopérative Kintélé' };
const module3 = moduleParId('module3');
const fiches = Array.from({ length: 40 }, (_, i) => ({
  ...module3.exemples[i % module3.exemples.length],
  id: `id-${i}`,
  numero_poste: `DEP-${String(i + 1).padStart(3, '0')}`,
  montant_total: 10_000 * (i + 1),
  reste_a_payer: 1_000,
}));

async function ecrire(nom: string, doc: Parameters<typeof construireDefinitionPdf>[0]): Promise<string> {
  const chemin = join(dossier, nom);
  writeFileSync(chemin, Buffer.from(await pdfEnBase64(construireDefinitionPdf(doc)), 'base64'));
  return chemin;
}
const outil = (nom: string, ...args: string[]) => execFileSync(nom, args, { encoding: 'utf8' });
const info = (chemin: string) => {
  const texte = outil('pdfinfo', chemin);
  return { taille: /Page size:\s+([\d.]+ x [\d.]+) pts/.exec(texte)?.[1], pages: Number(/Pages:\s+(\d+)/.exec(texte)?.[1]) };
};

// The engine's first load takes seconds on a busy machine.
describe.skipIf(!poppler)('PDFs judged by poppler-utils', { timeout: 30_000 }, () => {
  it.each([
    ['portrait', '595.28 x 841.89'],
    ['landscape', '841.89 x 595.28'],
  ] as const)('a 40-record listing in %s: page size, fonts, title, total, amounts and footers', async (o: Orientation, taille) => {
    const doc = construireDocumentModule(module3, fiches, `État — ${module3.nom}`, o, 'liste', { structure });
    const chemin = await ecrire(`liste-${o}.pdf`, doc);
    const { taille: lue, pages } = info(chemin);
    expect(lue).toBe(taille);
    expect(pages).toBeGreaterThanOrEqual(2);
    const polices = outil('pdffonts', chemin);
    expect(polices).toMatch(/Roboto-Regular\s.*\syes\s/);
    expect(polices).toMatch(/Roboto-Medium\s.*\syes\s/);
    const texte = outil('pdftotext', '-layout', chemin, '-');
    expect(texte).toContain('ÉTAT — BUDGET');
    expect(texte).toContain('TOTAL (40)');
    expect(texte).toContain('8 200 000 FCFA');
    expect(texte).toContain(o === 'landscape' ? `A4 Paysage · Page ${pages} sur ${pages}` : `A4 Portrait · Page ${pages} sur ${pages}`);
    expect(texte).toContain('Signature et cachet');
    if (o === 'landscape') {
      const racine = join(process.cwd(), 'build', 'documents');
      mkdirSync(racine, { recursive: true });
      outil('pdftoppm', '-png', '-r', '60', '-f', '1', '-l', '1', chemin, join(racine, 'liste-paysage'));
    }
  });

  it('a record sheet and a blank form: one page each, the right size and texts', async () => {
    const fiche = construireDocumentModule(module3, [fiches[0]], module3.objetCentral, 'portrait', 'fiche', { structure });
    const cheminFiche = await ecrire('fiche.pdf', fiche);
    expect(info(cheminFiche)).toEqual({ taille: '595.28 x 841.89', pages: 1 });
    const texteFiche = outil('pdftotext', '-layout', cheminFiche, '-');
    expect(texteFiche).toContain('Réf. : DEP-001');
    expect(texteFiche).toContain('10 000 FCFA');
    expect(texteFiche).toContain('A4 Portrait · Page 1 sur 1');

    const vierge = await ecrire('vierge.pdf', documentFicheVierge(moduleParId('module1'), structure, 'landscape'));
    expect(info(vierge)).toEqual({ taille: '841.89 x 595.28', pages: 1 });
    const texteVierge = outil('pdftotext', '-layout', vierge, '-');
    expect(texteVierge).toContain('FICHE DE SAISIE VIERGE — PROJETS DE VIE ET OBJECTIFS');
    expect(texteVierge).toContain('Réf. app');
    expect(texteVierge).not.toContain('Signature et cachet');
    expect(outil('pdffonts', vierge)).toMatch(/Roboto-Medium/);
  });

  // A designation of 80 or 500 characters without a space: the table keeps every column on the
  // page, with its headers, its rows and its totals.
  it.each([
    [80, 'portrait'],
    [80, 'landscape'],
    [500, 'portrait'],
    [500, 'landscape'],
  ] as const)('a %i-character word in a %s listing leaves every column on the page', async (n, o: Orientation) => {
    const lignes = fiches.slice(0, 3).map((f, i) => ({ ...f, designation: `${'ABCDEFGHIJ'.repeat(n / 10)}${i}` }));
    const doc = construireDocumentModule(module3, lignes, `État — ${module3.nom}`, o, 'liste', { structure });
    const chemin = await ecrire(`mot-long-${n}-${o}.pdf`, doc);
    const largeur = o === 'landscape' ? 841.89 : 595.28;
    const texte = outil('pdftotext', chemin, '-').replace(/\s+/g, ' ');
    for (const entete of doc.entetes) expect(texte).toContain(entete.replace(/\s+/g, ' '));
    expect(texte).toContain('TOTAL (3)');
    expect(texte).toContain('60 000 FCFA');
    // Every word lies between the page margins.
    const bords = [...outil('pdftotext', '-bbox', chemin, '-').matchAll(/xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"/g)];
    expect(bords.length).toBeGreaterThan(20);
    for (const [, xMin, xMax] of bords) {
      expect(Number(xMin)).toBeGreaterThanOrEqual(27);
      expect(Number(xMax)).toBeLessThanOrEqual(largeur - 27);
    }
  });

  it('a table that the layout leaves wider than the page is refused, not written', async () => {
    const doc = construireDocumentModule(module3, fiches.slice(0, 2), 'Liste', 'portrait', 'liste', { structure });
    const large = { ...doc, largeursColonnes: doc.entetes.map(() => '40%') };
    await expect(pdfEnBase64(construireDefinitionPdf(large))).rejects.toThrow(MESSAGE_TABLEAU_HORS_PAGE);
  });
});

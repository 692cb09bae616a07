// @vitest-environment node
import { it } from 'vitest';
import { moduleParId } from '../model/definitions';
import { construireDefinitionPdf } from './definitionPdf';
import { construireDocumentModule } from './documentModule';
import { structureParDefaut } from './organisation';
import { pdfEnBase64 } from './moteurPdf';
// @ts-ignore
import { fichesBudget } from '../../e2e/outils-modules.mjs';

it('profil', async () => {
  const def = moduleParId('module3');
  const fiches = fichesBudget(500, { prefixe: 'pdf' });
  const structure = { ...structureParDefaut(), devise: 'FCFA' };
  const doc = construireDocumentModule(def, fiches, 'Budget', 'landscape', 'liste', { structure });
  const table = (d: any) => d.content.find((c: any) => c.table);
  const variantes: Record<string, (d: any) => void> = {
    base: () => {},
    sansMarges: (d) => table(d).table.body.forEach((r: any[]) => r.forEach((c: any) => { if (c.margin && c.margin.every((x: number) => x === 0)) delete c.margin; })),
    minimal: (d) => { const t = table(d); d.defaultStyle.fontSize = t.table.body[1][0].fontSize;
      t.table.body.forEach((r: any[], i: number) => r.forEach((c: any, j: number) => { r[j] = i === 0 || c.bold ? c : c.text; }));
      t.layout.fillColor = (i: number) => (i > 1 && i % 2 === 0 ? '#F8FAFC' : null); },
    sansLignes: (d) => { table(d).layout = 'noBorders'; },
    cassable: (d) => { table(d).table.dontBreakRows = false; },
  };
  for (let k = 0; k < 4; k++) await pdfEnBase64(construireDefinitionPdf(doc));
  const res: Record<string, number[]> = {};
  for (let k = 0; k < 4; k++) for (const [nom, v] of Object.entries(variantes)) {
    const definition = construireDefinitionPdf(doc);
    v(definition);
    const t2 = performance.now();
    await pdfEnBase64(definition);
    (res[nom] ??= []).push(Math.round(performance.now() - t2));
  }
  for (const [nom, t] of Object.entries(res)) console.log(`${nom} pdf ${t.join(' ')} min ${Math.min(...t)}`);
}, 600000);

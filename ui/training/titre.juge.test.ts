// @vitest-environment node
// Certificates and diplomas made by the real PDF engine, judged by Debian's poppler-utils: A4
// portrait, one page, the three images drawn, and the texts a reader looks for. A page image of each
// is kept in build/documents/.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { construireDefinitionTitre } from '../documents/definitionTitre';
import { pdfEnBase64 } from '../documents/moteurPdf';
import { reglages } from '../core/reglages';
import { moduleParId } from '../model/definitions';
import { demandeCertificat, demandeDiplome } from './evaluation';
import { nomFichierTitre, pageTitre } from './titrePdf';

const present = (outil: string) => {
  try {
    execFileSync(outil, ['-v'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};
const dossier = mkdtempSync(join(tmpdir(), 'mirelo-titre-'));
const outil = (nom: string, ...args: string[]) => execFileSync(nom, args, { encoding: 'utf8' });
// A long name shows that the name, statement and signature still fit one page.
const APPRENANT = 'Marie-Françoise Nkounkou-Mabiala de Kintélé';
const module2 = moduleParId('module2');

const certificat = demandeCertificat(
  {
    id: `${APPRENANT}::module2`,
    apprenant_id: APPRENANT,
    module_id: 'module2',
    etat: 'reussi',
    note: 16,
    date_reussite: '02/03/2025',
    date_delivrance: '02/03/2025',
    reference: 'CERT-PRJ-MODULE2-0042',
  },
  module2,
);
const diplome = demandeDiplome(APPRENANT, 'PRJ', '09/03/2025', new Date(1_700_000_006_664));

describe.skipIf(!present('pdfinfo'))('titles judged by poppler-utils', () => {
  it.each([
    ['certificate', certificat, [`${module2.nom} — Note 16/20`, 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE', 'Réussite : 02/03/2025']],
    ['diploma', diplome, ['DIPLÔME OFFICIEL MIRELO DE FIN DE FORMATION', 'Intégralité des 5 modules métier', 'Délivré le : 09/03/2025']],
  ] as const)('the %s: A4 portrait, one page, name, module or course, note, reference and images', async (_, demande, attendus) => {
    const chemin = join(dossier, nomFichierTitre(demande));
    writeFileSync(chemin, Buffer.from(await pdfEnBase64(construireDefinitionTitre(pageTitre(demande))), 'base64'));

    const info = outil('pdfinfo', chemin);
    expect(/Page size:\s+([\d.]+ x [\d.]+) pts/.exec(info)?.[1]).toBe('595.28 x 841.89');
    expect(/Pages:\s+(\d+)/.exec(info)?.[1]).toBe('1');
    // Words are joined back: pdftotext may split a long centred line anywhere.
    const texte = outil('pdftotext', chemin, '-').replace(/\s+/g, ' ');
    for (const t of [APPRENANT, demande.reference, reglages.nomManager, `Réf. ${demande.reference} · Page 1 / 1`, ...attendus]) {
      expect(texte).toContain(t);
    }
    // Logo, signature and stamp.
    const images = outil('pdfimages', '-list', chemin).trim().split('\n').slice(2);
    expect(images.filter((l) => l.trim().split(/\s+/)[2] === 'image')).toHaveLength(3);

    const racine = join(process.cwd(), 'build', 'documents');
    mkdirSync(racine, { recursive: true });
    outil('pdftoppm', '-png', '-r', '60', '-singlefile', chemin, join(racine, `titre-${demande.typeTitre}`));
  });
});

describe('title files', () => {
  it('are named after the reference', () => {
    expect(nomFichierTitre(certificat)).toBe('Certificat-MIRELO-CERT-PRJ-MODULE2-0042.pdf');
    expect(nomFichierTitre(diplome)).toBe('Diplome-MIRELO-DIPL-PRJ-6664.pdf');
  });
});

import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { DemandeTitre } from './evaluation';

const exporterTitrePdf = vi.hoisted(() => vi.fn());
vi.mock('../documents', () => ({ exporterTitrePdf, prechaufferMoteurPdf: () => {} }));
const { FenetreTitre } = await import('./FenetreTitre');

afterEach(cleanup);

const demande: DemandeTitre = {
  typeTitre: 'certificat',
  apprenant: 'Awa Diallo',
  moduleNom: 'Projets',
  note: 16,
  dateReussite: '02/03/2025',
  dateDelivrance: '02/03/2025',
  reference: 'CERT-PRJ-MODULE1-6664',
};

describe('title window download', () => {
  test.each([
    ['a saving failure shows its message', { ok: false, message: 'Échec du téléchargement : disque plein' }, 'Échec du téléchargement : disque plein'],
    ['a save without message says the PDF is made', { ok: true, message: '' }, 'Titre PDF généré.'],
    ['an engine failure is told, not thrown', new Error('police absente'), 'Échec de génération du titre PDF : police absente'],
  ])('%s', async (_, issue, attendu) => {
    exporterTitrePdf.mockReset();
    if (issue instanceof Error) exporterTitrePdf.mockRejectedValue(issue);
    else exporterTitrePdf.mockResolvedValue({ ...issue, nomFichier: '', base64: '' });
    render(<FenetreTitre demande={demande} onFermer={() => {}} />);
    fireEvent.click(screen.getByTestId('telecharger-titre-pdf'));
    expect((await screen.findByTestId('titre-message')).textContent).toBe(attendu);
    expect(exporterTitrePdf).toHaveBeenCalledWith(
      expect.objectContaining({ reference: demande.reference, beneficiaire: 'Awa Diallo' }),
      'Certificat-MIRELO-CERT-PRJ-MODULE1-6664.pdf',
    );
  });
});

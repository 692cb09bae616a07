import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { ecrire, utiliserFabrique } from '../core/base';
import { fixerHorloge } from '../core/horloge';
import { MODULES } from '../model/definitions';
import { EcranFormation } from './EcranFormation';
import { MESSAGE_EVALUATION_INCOMPLETE, questionsEvaluation } from './evaluation';

const APPRENANT = 'Awa Diallo';
const [module1] = MODULES;

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  fixerHorloge(() => new Date(2025, 2, 2, 10, 0, 0));
});
afterEach(() => {
  cleanup();
  fixerHorloge(null);
});

/** Answers the open quiz: the first `bonnes` questions right, the others wrong, then submits. */
function repondre(bonnes: number, combien = 5) {
  const quiz = screen.getByTestId('quiz-formation');
  questionsEvaluation(module1)
    .slice(0, combien)
    .forEach((q, i) => {
      const radios = within(quiz).getAllByRole('radio').slice(i * 3, i * 3 + 3);
      fireEvent.click(radios[i < bonnes ? q.bonneIndex : (q.bonneIndex + 1) % 3]);
    });
  fireEvent.click(screen.getByTestId('soumettre-quiz-formation'));
}

describe('training screen', () => {
  test('a pass unlocks the certificate, whose window shows the stored note and reference', async () => {
    render(<EcranFormation modules={MODULES} apprenant={APPRENANT} onEntrainer={() => {}} />);
    const carte = await screen.findByTestId('formation-module1');
    expect(carte.textContent).toContain('À commencer');

    fireEvent.click(screen.getByTestId('evaluer-module1'));
    repondre(5, 4);
    expect(await screen.findByText(MESSAGE_EVALUATION_INCOMPLETE, { exact: false })).toBeTruthy();
    expect(screen.getByTestId('quiz-formation')).toBeTruthy();

    fireEvent.click(screen.getByTestId('evaluer-module1'));
    repondre(4);
    await waitFor(() => expect(screen.queryByTestId('quiz-formation')).toBeNull());
    expect(screen.getByTestId('formation-message').textContent).toContain('16/20 (4/5 bonnes réponses)');
    await waitFor(() => expect(carte.textContent).toContain('Note : 16/20'));
    expect(carte.textContent).toContain('Réussi');
    expect(screen.getByTestId('formation-progression').textContent).toContain('1 module(s) réussi(s) sur 5');

    fireEvent.click(screen.getByTestId('certificat-module1'));
    const fenetre = screen.getByTestId('fenetre-titre');
    expect(fenetre.textContent).toMatch(/Réf\. : CERT-PRJ-MODULE1-\d{4}/);
    expect(fenetre.textContent).toContain('Réussite : 02/03/2025');
    expect(screen.getByTestId('titre-phrase').textContent).toBe(
      `MIRELO certifie que ${APPRENANT} a réussi le module « ${module1.nom} » de MIRELO Cap Solveo avec la note vérifiée de 16/20.`,
    );
  });

  test('the diploma card shows only once every module is passed, and counts practice records', async () => {
    const stocker = (module_id: string, note: number) =>
      ecrire('formation', {
        id: `${APPRENANT}::${module_id}`,
        apprenant_id: APPRENANT,
        module_id,
        etat: note >= 14 ? 'reussi' : 'en_cours',
        note,
        reference: `CERT-PRJ-${module_id.toUpperCase()}-0001`,
      });
    for (const m of MODULES) await stocker(m.id, m.id === 'module5' ? 12 : 16);
    await ecrire(module1.table, { id: 'f1', est_formation: true, est_exemple: false, cree_le: '2025-03-02' });

    const { unmount } = render(<EcranFormation modules={MODULES} apprenant={APPRENANT} onEntrainer={() => {}} />);
    await waitFor(() => expect(screen.getByTestId('formation-module5').textContent).toContain('À reprendre'));
    expect(screen.getByTestId('formation-module1').textContent).toContain("Fiches d'entraînement créées : 1");
    expect(screen.queryByTestId('carte-diplome')).toBeNull();
    unmount();

    await stocker('module5', 14);
    render(<EcranFormation modules={MODULES} apprenant={APPRENANT} onEntrainer={() => {}} />);
    fireEvent.click(await screen.findByTestId('ouvrir-diplome'));
    expect(screen.getByTestId('fenetre-titre').textContent).toMatch(/Réf\. : DIPL-PRJ-\d{4}[\s\S]*Délivré le : 02\/03\/2025/);
  });
});

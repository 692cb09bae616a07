import { cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fixerHorloge } from '../core/horloge';
import { resumerProjet } from '../core/projet';
import { structureParDefaut } from '../documents';
import type { Valeurs } from '../model/definitions';
import { documentProjet, nomFichierProjet } from './documentProjet';
import { PageProjet } from './PageProjet';

afterEach(() => {
  cleanup();
  fixerHorloge(null);
});

const AUJOURDHUI = new Date(2026, 11, 15, 12, 0);
const PROJET: Valeurs = {
  id: 'p1',
  code_projet: 'PRJ-2026-001',
  nom_complet: 'Construction Villa Kintélé',
  statut: 'En cours',
  date_echeance: '30/11/2027',
  montant_attendu: 28_000_000,
};
const TABLES: Record<string, Valeurs[]> = {
  projets_vie: [PROJET],
  etapes_jalons: [
    { id: 'e1', code_projet: 'PRJ-2026-001', designation: 'Charpente', date_echeance: '22/12/2026', statut: 'En cours' },
    { id: 'e2', code_projet: 'Construction Villa Kintélé', designation: 'Fondations', date_echeance: '01/10/2026', statut: 'Terminé' },
  ],
  budget_depenses: [
    { id: 'b1', code_projet: 'PRJ-2026-001', designation: 'Tôles', fournisseur: 'Quincaillerie', montant_total: 2_600_000, montant_verse: 1_800_000, reste_a_payer: 800_000, statut: 'Acompte' },
  ],
  prestataires_contacts: [{ id: 'c1', code_projet: 'PRJ-2026-001', nom_complet: 'Entreprise BTP', reste_a_payer: 2_000_000 }],
  demarches_epargne: [
    { id: 'd1', code_projet: 'PRJ-2026-001', designation: 'Virement mensuel', type_suivi: 'Versement épargne', montant_mvt: 750_000, date_expiration: '30/11/2027' },
  ],
};

describe('PageProjet', () => {
  it('shows the project from the received copy: progress, charts named by their figures, totals, records that open', async () => {
    fixerHorloge(() => AUJOURDHUI);
    const onOuvrirFiche = vi.fn();
    render(
      <PageProjet projetId="p1" formation={false} tablesExternes={TABLES} structure={structureParDefaut()} version={0} onOuvrirFiche={onOuvrirFiche} />,
    );
    await screen.findByTestId('page-projet');
    expect(screen.getByTestId('titre-page-projet').textContent?.trim()).toBe('Construction Villa Kintélé');
    expect(screen.getByRole('progressbar', { name: 'Étapes terminées' }).getAttribute('value')).toBe('50');
    expect(screen.getByRole('img', { name: /^Budget du projet/ }).getAttribute('aria-label')).toBe(
      'Budget du projet — Prévu : 2 600 000 FCFA, Payé : 1 800 000 FCFA, Reste à payer : 800 000 FCFA',
    );
    screen.getByRole('img', { name: 'Épargne du projet — Épargne cumulée : 750 000 FCFA, Budget cible : 28 000 000 FCFA' });
    expect(screen.getByTestId('total-prestataires').textContent).toBe(
      'Soldes des contrats 2 000 000 FCFA · reste sur le budget 800 000 FCFA',
    );
    // The stage due in 7 days is this project's only due line.
    const aFaire = screen.getByTestId('projet-a-faire');
    expect(within(aFaire).getByRole('heading').textContent).toBe('À faire (1)');
    fireEvent.click(within(screen.getByTestId('projet-etapes')).getByRole('button', { name: 'Fondations' }));
    expect(onOuvrirFiche).toHaveBeenCalledWith('module2', 'e2');
  });

  it('says so when the project is gone', async () => {
    render(
      <PageProjet projetId="supprime" formation={false} tablesExternes={TABLES} structure={structureParDefaut()} version={0} onOuvrirFiche={vi.fn()} />,
    );
    expect((await screen.findByRole('alert')).textContent).toBe("Ce projet n'existe plus : il a peut-être été supprimé.");
  });
});

describe('documentProjet', () => {
  it('titles the document with the project and writes each total in its own row', () => {
    const r = resumerProjet(PROJET, TABLES, AUJOURDHUI, false);
    const doc = documentProjet(r, structureParDefaut(), AUJOURDHUI);
    expect([doc.titre, doc.reference, doc.dateDocument, doc.orientation]).toEqual([
      'Construction Villa Kintélé',
      'PRJ-2026-001',
      '15/12/2026',
      'portrait',
    ]);
    const ligne = (rubrique: string) => doc.lignes.find((l) => l[0] === rubrique);
    expect(ligne('Total budget')).toEqual(['Total budget', '1 poste(s)', '', '2 600 000 FCFA', '1 800 000 FCFA', '800 000 FCFA']);
    expect(ligne('Total épargne')?.slice(1, 4)).toEqual(['3 % du budget cible (28 000 000 FCFA)', '', '750 000 FCFA']);
    expect(doc.lignes.filter((l) => l[0] === 'Étape').map((l) => l[2])).toEqual([
      'Terminé · 01/10/2026',
      'En cours · 22/12/2026 (Dans 7 jours)',
    ]);
    expect(doc.lignes.filter((l) => l[0] === 'Prestataire').map((l) => [l[1], l[2], l[5]])).toEqual([
      ['Entreprise BTP', '', '2 000 000 FCFA'],
      ['Quincaillerie', 'budget : 800 000 FCFA à payer', ''],
    ]);
    expect(doc.lignes.every((l) => l.length === doc.entetes.length)).toBe(true);
    // The code goes into the file name only as letters, digits and dashes.
    expect(nomFichierProjet(resumerProjet({ ...PROJET, code_projet: '../a b/c' }, {}, AUJOURDHUI, false), AUJOURDHUI)).toBe(
      `projet-a-b-c-${AUJOURDHUI.getTime()}.pdf`,
    );
  });
});

import { describe, expect, it } from 'vitest';
import type { Valeurs } from '../model/definitions';
import { formaterMontant } from './formats';
import { resumerProjet } from './projet';

// Noon on 15/12/2026, local time.
const AUJOURDHUI = new Date(2026, 11, 15, 12, 0);

const VILLA: Valeurs = {
  id: 'p1',
  code_projet: 'PRJ-1',
  nom_complet: 'Villa Kintélé',
  date_echeance: '30/11/2027',
  montant_attendu: 1_000_000,
  statut: 'En cours',
};

const etape = (id: string, code: unknown, extra: Valeurs = {}): Valeurs => ({
  id,
  code_projet: code,
  designation: `Étape ${id}`,
  date_echeance: '01/06/2027',
  statut: 'En cours',
  ...extra,
});

const resume = (tables: Record<string, Valeurs[]>, projet = VILLA, formation = false) =>
  resumerProjet(projet, tables, AUJOURDHUI, formation);

describe('resumerProjet: which records belong to the project', () => {
  it.each([
    ['by its code', 'PRJ-1', true],
    ['by its title, as the form stores it', 'Villa Kintélé', true],
    ['by its title typed otherwise', 'villa kintele', false],
    ['by its code with a space after it', 'PRJ-1 ', false],
    ['by neither', 'PRJ-2', false],
    ['by a part of the title only', 'Villa', false],
    ['with no project', '', false],
    ['with no project field', undefined, false],
  ])('a step naming it %s', (_cas, code, attendu) => {
    expect(resume({ etapes_jalons: [etape('e', code)] }).etapes.length).toBe(attendu ? 1 : 0);
  });

  it('counts records by code and by title together, each once, and leaves other modes out', () => {
    // A project whose title is its code: a record naming it matches both keys and still counts once.
    const memeTexte = { ...VILLA, nom_complet: 'PRJ-1' };
    expect(resume({ etapes_jalons: [etape('a', 'PRJ-1')] }, memeTexte).etapes).toHaveLength(1);

    const r = resume({
      etapes_jalons: [
        etape('a', 'PRJ-1'),
        etape('b', 'Villa Kintélé', { statut: 'Terminé' }),
        etape('c', 'PRJ-1', { est_formation: true }),
        etape('d', 'PRJ-1', { est_exemple: true }),
      ],
    });
    expect(r.etapes.map((e) => [e.id, e.exemple])).toEqual([
      ['a', false],
      ['b', false],
      ['d', true],
    ]);
    expect(r.progression).toEqual({ terminees: 1, total: 3, pourcent: 33 });
    // Training mode shows only the training record.
    expect(resume({ etapes_jalons: [etape('a', 'PRJ-1'), etape('c', 'PRJ-1', { est_formation: true })] }, VILLA, true).etapes.map((e) => e.id)).toEqual(['c']);
  });

  it('gives an empty project zeros, no progress and no due line but its own', () => {
    const r = resume({}, { ...VILLA, montant_attendu: '', date_echeance: '20/12/2026' });
    expect(r.etapes).toEqual([]);
    expect(r.progression).toEqual({ terminees: 0, total: 0, pourcent: 0 });
    expect([r.budget.prevu, r.budget.paye, r.budget.reste]).toEqual([0, 0, 0]);
    expect(r.prestataires).toEqual({ lignes: [], soldeContrats: 0, resteBudget: 0 });
    expect(r.epargne).toEqual({ total: 0, cible: 0, pourcent: 0 });
    expect(r.aFaire.sept.map((l) => [l.id, l.jours])).toEqual([['p1', 5]]);
  });
});

describe('resumerProjet: totals', () => {
  const poste = (id: string, total: number, verse: number, extra: Valeurs = {}): Valeurs => ({
    id,
    code_projet: 'PRJ-1',
    designation: `Poste ${id}`,
    fournisseur: 'Quincaillerie Centrale',
    montant_total: total,
    montant_verse: verse,
    reste_a_payer: Math.max(0, total - verse),
    statut: 'Acompte',
    ...extra,
  });

  it('sums the budget exactly past 2^53 and leaves cancelled lines out of the sums', () => {
    const grand = 999_999_999_999_999;
    const lignes = Array.from({ length: 11 }, (_, i) => poste(`b${i}`, grand, 0));
    lignes.push(poste('annule', 5_000, 0, { statut: 'Annulée' }));
    const r = resume({ budget_depenses: lignes });
    expect(r.budget.lignes).toHaveLength(12);
    expect(formaterMontant(r.budget.prevu)).toBe('10 999 999 999 999 989 FCFA');
    expect(formaterMontant(r.budget.reste)).toBe('10 999 999 999 999 989 FCFA');
    expect(r.budget.paye).toBe(0);
  });

  it('tells per provider the contract balance and what its budget lines leave to pay', () => {
    const r = resume({
      prestataires_contacts: [
        { id: 'c1', code_projet: 'PRJ-1', nom_complet: 'Quincaillerie Centrale', role_metier: 'Fournisseur matériaux', reste_a_payer: 200_000 },
        { id: 'c2', code_projet: 'PRJ-1', nom_complet: 'Cabinet Maître Okemba', reste_a_payer: 150_000 },
        { id: 'c3', code_projet: 'PRJ-9', nom_complet: 'Autre projet', reste_a_payer: 1 },
      ],
      budget_depenses: [
        poste('b1', 500_000, 100_000),
        poste('b2', 300_000, 0, { fournisseur: 'quincaillerie  centrale' }),
        poste('b3', 80_000, 30_000, { fournisseur: 'Électricien Mabiala' }),
        poste('b4', 10_000, 0, { fournisseur: '' }),
      ],
    });
    expect(r.prestataires.lignes.map((p) => [p.id, p.nom, p.soldeContrat, p.resteBudget])).toEqual([
      ['c1', 'Quincaillerie Centrale', 200_000, 700_000],
      ['c2', 'Cabinet Maître Okemba', 150_000, 0],
      [null, 'Électricien Mabiala', 0, 50_000],
    ]);
    expect(r.prestataires.soldeContrats).toBe(350_000);
    expect(r.prestataires.resteBudget).toBe(750_000);
    expect(r.budget.reste).toBe(760_000);
  });

  it('counts money set aside against the target, not procedure fees, and caps the share at 100', () => {
    const mvt = (id: string, type: string, montant: number, extra: Valeurs = {}): Valeurs => ({
      id,
      code_projet: 'Villa Kintélé',
      type_suivi: type,
      montant_mvt: montant,
      date_expiration: '10/01/2027',
      statut: 'Validé',
      ...extra,
    });
    const r = resume({
      demarches_epargne: [
        mvt('s1', 'Versement épargne', 300_000),
        mvt('s2', 'Contribution famille', 150_000),
        mvt('s3', 'Autorisation légale', 180_000),
        mvt('s4', 'Versement épargne', 99_000, { statut: 'Annulée' }),
      ],
    });
    expect(r.epargne).toEqual({ total: 450_000, cible: 1_000_000, pourcent: 45 });
    expect(r.demarches.map((d) => [d.id, d.epargne, d.jours])).toEqual([
      ['s1', true, 26],
      ['s2', true, 26],
      ['s3', false, 26],
      ['s4', true, 26],
    ]);
    expect(r.aFaire.trente).toHaveLength(4);
    const trop = resume({ demarches_epargne: [mvt('s1', 'Versement épargne', 3_000_000)] });
    expect(trop.epargne.pourcent).toBe(100);
  });
});

import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { MODULES, moduleParId } from '../model/definitions';
import type { Valeurs } from '../model/definitions';
import {
  colonnesTelephone,
  couleurStatut,
  elaguerSelection,
  etatVide,
  filtrerFiches,
  indexerListe,
  largeurColonneEntiere,
  libelleCourt,
  libelleEnregistrement,
  ligneEntete,
  limitePourMontrer,
  valeurEntiere,
  nomsASupprimer,
  ordreDeBase,
  referenceFiche,
  totalColonne,
  trierFiches,
  triApresClic,
} from './liste';

const [module1, module2, module3] = MODULES;

/** Example records with an envelope, as the store returns them. */
const exemples = (id: string): Valeurs[] =>
  moduleParId(id).exemples.map((valeurs, i) => ({
    ...valeurs,
    id: `${id}-id-${i}`,
    est_exemple: true,
    version_enregistrement: 1,
  }));

describe('libelleEnregistrement', () => {
  it('names the examples of every module by their name or designation', () => {
    expect(MODULES.map((m) => libelleEnregistrement(m.exemples[0]))).toEqual([
      'Construction Villa Familiale Kintélé',
      'Coulage chaînage haut et pose charpente',
      'Tôles bac alu et bois de charpente',
      'Entreprise Moukoko BTP',
      'Virement mensuel compte dédié chantier',
    ]);
  });

  it.each([
    [{ designation: 'D', nom_complet: '  N  ' }, 'N'],
    [{ nom_complet: '   ', designation: ' D ' }, 'D'],
    [{ id: 'abc', numero: 7 }, '7'],
    // The id comes before any prefixed key; those count only when it is blank.
    [{ code_x: 'C-1', id: 'abc' }, 'abc'],
    [{ code_x: '', reference_y: 'R-1', numero_z: 'N-1', id: ' ' }, 'R-1'],
    [{ autre: 'x', id: 'abc' }, 'abc'],
    [{ code_projet: 'P-1' }, 'P-1'],
    [{}, ''],
  ])('%j is named %j', (fiche, attendu) => {
    expect(libelleEnregistrement(fiche)).toBe(attendu);
  });
});

describe('referenceFiche', () => {
  it('is the first list column, or the start of the id', () => {
    expect(referenceFiche(module1, { code_projet: 'PRJ-1', id: '0123456789' })).toBe('PRJ-1');
    expect(referenceFiche(module1, { code_projet: '', id: '0123456789' })).toBe('01234567');
  });
});

describe('couleurStatut', () => {
  it.each([
    ['vert', ['Terminé', 'Payé', 'Devis validé', 'À payer', 'Confirmé', 'Validé', 'ACTIF', 'En service']],
    ['orange', ['En cours', 'Planifié', 'En attente', 'Stock bas', 'Au garage', 'Suivi']],
    ['rouge', ['Annulée', 'Rejeté', 'En retard', 'Suspendu']],
    ['gris', ['Archivé']],
    [
      'bleu',
      ['En pause', 'À faire', 'Bloqué', 'Acompte', 'Devis reçu', 'En discussion', 'Clôturé', 'À rassembler', 'Urgent'],
    ],
  ] as const)('%s for %j', (couleur, statuts) => {
    for (const statut of statuts) expect(couleurStatut(statut), String(statut)).toBe(couleur);
  });

  it('takes the first group that matches, blue for nothing', () => {
    expect(couleurStatut('')).toBe('bleu');
    expect(couleurStatut(undefined)).toBe('bleu');
    // "Payé en retard" holds both a green and a red word.
    expect(couleurStatut('Payé en retard')).toBe('vert');
    expect(couleurStatut('Annulé, archivé')).toBe('rouge');
  });
});

describe('filtrerFiches', () => {
  const projets = exemples('module1');
  const filtrer = (def: typeof module1, fiches: Valeurs[], recherche: string, statut: string) =>
    filtrerFiches(def, indexerListe(fiches), recherche, statut);

  it('finds a record without typing its accents, in any value', () => {
    expect(filtrer(module1, projets, '  KINTELE ', 'TOUS').map((f) => f.code_projet)).toEqual(['PRJ-2026-001']);
    expect(filtrer(module1, projets, 'brazzaville centre', 'TOUS')).toHaveLength(1);
    expect(filtrer(module1, projets, 'Études', 'TOUS')).toHaveLength(0);
  });

  it('searches the envelope too', () => {
    expect(filtrer(module1, projets, 'true', 'TOUS')).toHaveLength(4);
    expect(filtrer(module1, projets, 'module1-id-2', 'TOUS')).toHaveLength(1);
    expect(filtrer(module2, exemples('module2'), 'PRJ-2026-001', 'TOUS').map((f) => f.reference_etape)).toEqual([
      'ETP-PRJ-001',
    ]);
  });

  it('keeps only the exact status, combined with the search', () => {
    const postes = exemples('module3');
    expect(filtrer(module3, postes, '', 'Payé')).toHaveLength(2);
    expect(filtrer(module3, postes, '', 'payé')).toHaveLength(0);
    expect(filtrer(module3, postes, 'salle', 'Payé')).toHaveLength(1);
    expect(filtrer(module3, postes, '   ', 'TOUS')).toHaveLength(3);
  });

  it('finds a record saved again by its new values only', () => {
    const [avant] = projets;
    expect(filtrer(module1, [avant], 'kintele', 'TOUS')).toHaveLength(1);
    const apres = { ...avant, nom_complet: 'Maison', lieu_projet: 'Ouésso', version_enregistrement: 2 };
    expect(filtrer(module1, [apres], 'kintele', 'TOUS')).toHaveLength(0);
    expect(filtrer(module1, [apres], 'ouesso', 'TOUS')).toEqual([apres]);
    expect(filtrer(module1, [avant], 'ouesso', 'TOUS')).toHaveLength(0);
  });

  it('one scan of the joined texts finds what a search of each record finds, once each, in order', () => {
    // Few letters, accents and the joining character make matches across two records likely.
    const valeur = fc.string({ unit: fc.constantFrom('a', 'b', 'é', ' ', '\u0000'), maxLength: 6 });
    const statut = fc.constantFrom('Payé', 'À payer');
    fc.assert(
      fc.property(
        fc.array(fc.record({ statut, designation: valeur, observations: valeur }), { maxLength: 8 }),
        valeur,
        fc.constantFrom('TOUS', 'Payé'),
        (fiches: Valeurs[], recherche, filtre) => {
          const cherche = recherche.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().trim();
          const attendues = fiches.filter(
            (f) =>
              (filtre === 'TOUS' || f.statut === filtre) &&
              Object.values(f).join(' ').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().includes(cherche),
          );
          expect(filtrer(module3, fiches, recherche, filtre)).toEqual(attendues);
        },
      ),
    );
  });
});

describe('sorting', () => {
  const postes = [
    { id: 'a', designation: 'élan', montant_total: 2_600_000, date_depense: '02/01/2027', quantite: '10' },
    { id: 'b', designation: 'Zèbre', montant_total: 370_000, date_depense: '31/12/2026', quantite: 9 },
    { id: 'c', designation: 'eau', montant_total: 1_500_000, date_depense: '01/01/2027', quantite: '' },
    { id: 'd', designation: 'Eau', montant_total: '', date_depense: '01/01/2027' },
  ];
  const ids = (colonne: string | null, sens: 'asc' | 'desc') =>
    trierFiches(module3, postes, colonne, sens).map((f) => f.id);

  it.each([
    ['montant_total', 'asc', ['d', 'b', 'c', 'a']],
    ['montant_total', 'desc', ['a', 'c', 'b', 'd']],
    ['quantite', 'asc', ['c', 'd', 'b', 'a']],
    ['date_depense', 'asc', ['b', 'c', 'd', 'a']],
    ['date_depense', 'desc', ['a', 'c', 'd', 'b']],
    ['designation', 'asc', ['c', 'd', 'a', 'b']],
    [null, 'asc', ['a', 'b', 'c', 'd']],
  ] as const)('%s %s gives %j', (colonne, sens, attendu) => {
    expect(ids(colonne, sens)).toEqual(attendu);
  });

  it('keeps the base order for equal keys in both directions', () => {
    const fiches = [
      { id: '1', modifie_le: '2026-12-01T10:00:00.000Z', statut: 'Payé' },
      { id: '2', modifie_le: '2026-12-03T10:00:00.000Z', statut: 'Acompte' },
      { id: '3', modifie_le: '2026-12-02T10:00:00.000Z', statut: 'Payé' },
      { id: '4', modifie_le: '2026-12-04T10:00:00.000Z', statut: 'Acompte' },
    ];
    const base = ordreDeBase(fiches);
    expect(base.map((f) => f.id)).toEqual(['4', '2', '3', '1']);
    expect(trierFiches(module3, base, 'statut', 'asc').map((f) => f.id)).toEqual(['4', '2', '3', '1']);
    expect(trierFiches(module3, base, 'statut', 'desc').map((f) => f.id)).toEqual(['3', '1', '4', '2']);
  });

  it('flips the direction on the same column and starts another one ascending', () => {
    expect(triApresClic({ colonne: 'statut', sens: 'asc' }, 'statut')).toEqual({ colonne: 'statut', sens: 'desc' });
    expect(triApresClic({ colonne: 'statut', sens: 'desc' }, 'statut')).toEqual({ colonne: 'statut', sens: 'asc' });
    expect(triApresClic({ colonne: null, sens: 'desc' }, 'designation')).toEqual({
      colonne: 'designation',
      sens: 'asc',
    });
  });
});

describe('colonnesTelephone', () => {
  it('chooses three columns with short labels for every module', () => {
    const colonnes = MODULES.map((m) =>
      colonnesTelephone(m).map((c) => [c.cle, c.libelleCourt, c.estMontant, c.alignement]),
    );
    expect(colonnes).toEqual([
      [
        ['code_projet', 'Code projet', false, 'gauche'],
        ['nom_complet', 'Intitulé', false, 'gauche'],
        ['statut', 'Statut', false, 'centre'],
      ],
      [
        ['reference_etape', 'Réf. étape', false, 'gauche'],
        ['code_projet', 'Code projet', false, 'gauche'],
        ['statut', 'Statut', false, 'centre'],
      ],
      [
        ['numero_poste', 'Réf.', false, 'gauche'],
        ['date_depense', 'Date', false, 'centre'],
        ['montant_total', 'Coût', true, 'droite'],
      ],
      [
        ['code_contact', 'Code contact', false, 'gauche'],
        ['nom_complet', 'Nom ou entre', false, 'gauche'],
        ['role_metier', 'Rôle', false, 'gauche'],
      ],
      [
        ['reference_piece', 'Réf. dossier', false, 'gauche'],
        ['date_operation', 'Date', false, 'centre'],
        ['montant_mvt', 'Montant', true, 'droite'],
      ],
    ]);
  });

  it.each([
    ['Numero de lot', 'Réf.'],
    ['Numérotation interne', 'Numérotation'],
    ['Categorie (principale)', 'Cat.'],
    ['Solde restant', 'Solde'],
    ['Cout total estimé', 'Coût'],
    ['Prix de vente', 'Prix'],
    ['Quantité (kg)', 'Quantité'],
    ['Observations particulières', 'Observations'],
    ['Un très long libellé', 'Un très long'],
  ])('%j is shortened to %j', (libelle, attendu) => {
    expect(libelleCourt(libelle)).toBe(attendu);
  });
});

describe('list texts', () => {
  it.each([
    [exemples('module1'), true, '4 éléments (exemples)'],
    [[{ est_exemple: false }, { est_exemple: true }], true, '2 éléments'],
    [[{ est_exemple: false }], false, '1 élément · Lecture seule'],
    [[], true, '0 élément'],
  ])('header for %#', (listees, peutEcrire, attendu) => {
    expect(ligneEntete(listees, peutEcrire)).toBe(attendu);
  });

  it('tells an empty store from a search that finds nothing', () => {
    expect(etatVide(module1, 0, 0, true)).toEqual({
      texte: 'Aucun élément enregistré dans Projets de vie et objectifs.',
      action: 'creer',
    });
    expect(etatVide(module1, 0, 0, false)?.action).toBeNull();
    expect(etatVide(module1, 3, 0, false)).toEqual({
      texte: 'Aucun résultat ne correspond à votre recherche ou à vos filtres.',
      action: 'effacer-filtres',
    });
    expect(etatVide(module1, 3, 1, true)).toBeNull();
  });

  it('totals a money column, skipping what is not a number', () => {
    expect(totalColonne([{ m: 0.1 }, { m: 0.2 }, { m: '1000' }, { m: '' }, { m: 'abc' }, {}, { m: null }], 'm')).toBe(
      1000.3,
    );
    expect(totalColonne(Array(11).fill({ m: 999_999_999_999_999 }), 'm')).toBe(10_999_999_999_999_989n);
  });
});


describe('selection and deletion', () => {
  const listees = [{ id: 'a' }, { id: 'b' }];
  it.each([
    [[], []],
    [['a', 'b'], ['a', 'b']],
    [['a', 'x'], ['a']],
    [['x', 'y'], []],
  ])('a selection of %j keeps %j of the listed a and b', (ids, attendu) => {
    expect([...elaguerSelection(new Set(ids), listees)]).toEqual(attendu);
  });

  it('gives back the same selection when every id is still listed, so nothing redraws', () => {
    const selection = new Set(['b']);
    expect(elaguerSelection(selection, listees)).toBe(selection);
  });

  it.each([
    [['A'], ['A']],
    [['A', 'B', 'C', 'D', 'E'], ['A', 'B', 'C', 'D', 'E']],
    [['A', 'B', 'C', 'D', 'E', 'F'], ['A', 'B', 'C', 'D', 'E', 'et 1 autre']],
    [['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'], ['A', 'B', 'C', 'D', 'E', 'et 3 autres']],
  ])('the dialog names %j as %j', (noms, attendu) => {
    expect(nomsASupprimer(noms)).toEqual(attendu);
  });

  it.each([
    [0, 200, 200],
    [199, 200, 200],
    [200, 200, 400],
    [499, 200, 600],
    [50, 600, 600],
  ])('row %i with %i drawn needs %i rows', (index, limite, attendu) => {
    expect(limitePourMontrer(index, limite, 200)).toBe(attendu);
  });
});

describe('columns of whole values', () => {
  it('keeps dates, amounts, statuses and codes whole, lets names and designations wrap', () => {
    const entieres = MODULES.map((m) =>
      m.colonnes.filter((cle) => valeurEntiere(m.champs.find((c) => c.cle === cle) as (typeof m.champs)[number])),
    );
    expect(entieres).toEqual([
      ['code_projet', 'date_echeance', 'reste_a_payer', 'statut'],
      ['reference_etape', 'code_projet', 'date_echeance', 'statut'],
      ['numero_poste', 'date_depense', 'code_projet', 'montant_total', 'reste_a_payer'],
      ['code_contact', 'code_projet', 'telephone', 'reste_a_payer'],
      ['reference_piece', 'date_operation', 'code_projet', 'montant_mvt'],
    ]);
  });

  it.each([
    // 10 digits, 4 spaces, 4 capitals: every character of the widest value counts.
    [['2 611 450 000 FCFA', '0 FCFA'], 'Coût total', 17],
    [['28/11/2026'], 'Date dépense', 10],
    [['+242 05 387 21 90'], 'Téléphone', 16],
    // A value too long to be a code wraps instead: it does not widen the column.
    [['28/11/2026', `BUD-${'9'.repeat(120)}`], 'Date', 10],
    // No value: the header's widest word, bold.
    [[], 'Échéance', 9],
  ])('values %j under "%s" need %i ch', (valeurs, entete, attendu) => {
    expect(largeurColonneEntiere(valeurs, entete)).toBe(attendu);
  });
});

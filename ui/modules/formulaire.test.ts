import { afterEach, describe, expect, it } from 'vitest';
import { fixerHorloge } from '../core/horloge';
import { appliquerCalculs, MODULES } from '../model/definitions';
import type { DefinitionChamp } from '../model/definitions';
import {
  aideChamp,
  champsCreationRapide,
  cleBrouillon,
  demandeUpsert,
  dispositionDeDepart,
  ecrireBrouillon,
  exempleChamp,
  ficheAEnregistrer,
  issueEnregistrementCollaborateur,
  largeurLibelleEm,
  libelleAffiche,
  lireBrouillon,
  MESSAGE_CONFLIT,
  MESSAGE_HORS_LIGNE,
  MESSAGE_REFUS_MAITRE,
  modifierValeur,
  pourcentagesRangee,
  rangeesDisposition,
  rangeesLarges,
  rangeesTelephone,
  supprimerBrouillon,
  validerCreationRapide,
  validerFormulaire,
  valeursEdition,
  valeursNouvelleFiche,
  versionDeBase,
} from './formulaire';

const [module1, , module3, module4, module5] = MODULES;
const champ = (def: (typeof MODULES)[number], cle: string) => def.champs.find((c) => c.cle === cle) as DefinitionChamp;

/** In-memory local storage; `casse` makes every call throw, as a disabled storage does. */
function stockage(casse = false) {
  const donnees = new Map<string, string>();
  const garde = () => {
    if (casse) throw new Error('QuotaExceededError');
  };
  return {
    donnees,
    getItem: (cle: string) => (garde(), donnees.get(cle) ?? null),
    setItem: (cle: string, valeur: string) => (garde(), void donnees.set(cle, valeur)),
    removeItem: (cle: string) => (garde(), void donnees.delete(cle)),
  };
}

afterEach(() => fixerHorloge(null));

describe('labels', () => {
  it.each([
    [module1, 'montant_attendu', 'EUR', 'Budget cible (EUR) *'],
    [module1, 'reste_a_payer', 'FCFA', 'Reste à financer (FCFA)'],
    [module1, 'date_debut', 'FCFA', 'Date lancement *'],
    [module1, 'observations', 'FCFA', 'Objectif et critères'],
    [module4, 'reste_a_payer', 'FCFA', 'Solde dû (FCFA)'],
    [module1, 'avancement_pct', 'FCFA', 'Avancement % *'],
  ] as const)('%#: %s reads %j', (def, cle, devise, attendu) => {
    expect(libelleAffiche(champ(def, cle), devise)).toBe(attendu);
  });

  it('gives hints and placeholders by type', () => {
    const cas = (def: (typeof MODULES)[number], cle: string) => [
      aideChamp(champ(def, cle)),
      exempleChamp(champ(def, cle)),
    ];
    expect(cas(module1, 'montant_attendu')).toEqual(['Chiffres uniquement (espaces auto)', 'Ex. 25 000']);
    expect(cas(module1, 'reste_a_payer')).toEqual(['Calcul automatique en temps réel', 'Saisir reste à financer']);
    expect(cas(module1, 'statut')).toEqual(['Choisir une option', 'Saisir statut projet']);
    expect(cas(module1, 'observations')).toEqual(['Notes facultatives', 'Précisions ou notes (facultatif)']);
    expect(cas(module1, 'avancement_pct')).toEqual(['Renseigner : avancement %', 'Ex. 1']);
    expect(cas(module4, 'telephone')[1]).toMatch(/^Ex\. \d/);
    const avecParentheses = { cle: 'x', libelle: 'Poids (en kg)', type: 'texte' } as const;
    expect(aideChamp(avecParentheses)).toBe('En kg');
    expect(aideChamp({ ...avecParentheses, libelle: 'Frais (FCFA)' })).toBe('Renseigner : frais (fcfa)');
  });
});

describe('validerFormulaire', () => {
  it('collects one message per faulty field of module 1', () => {
    const valeurs = {
      ...valeursNouvelleFiche(module1, null),
      nom_complet: '   ',
      montant_verse: '-500',
      date_echeance: '31/02/2026',
    };
    expect(validerFormulaire(module1, valeurs)).toEqual({
      nom_complet: 'Le champ « Intitulé du projet » est obligatoire.',
      date_echeance: "La date 31/02/2026 n'existe pas dans le calendrier.",
      lieu_projet: 'Le champ « Lieu / Ville » est obligatoire.',
      montant_attendu: 'Le champ « Budget cible » est obligatoire.',
      montant_verse: 'Le champ « Budget mobilisé » ne peut pas être négatif.',
      avancement_pct: 'Le champ « Avancement % » est obligatoire.',
    });
  });

  it('accepts a complete record, zero amounts and an empty optional date', () => {
    const projet = { ...MODULES[0].exemples[0], montant_verse: 0 };
    expect(validerFormulaire(module1, projet)).toEqual({});
    const demarche = { ...MODULES[4].exemples[0], date_expiration: '' };
    expect(validerFormulaire(module5, demarche)).toEqual({});
    expect(validerFormulaire(module5, { ...demarche, date_expiration: '2026-01-01' })).toEqual({
      date_expiration: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).',
    });
    expect(validerFormulaire(module3, { ...MODULES[2].exemples[0], quantite: -1 })).toEqual({
      quantite: 'Le champ « Quantité » ne peut pas être négatif.',
    });
  });
});

describe('number limits', () => {
  const maximum = (libelle: string) =>
    `Le champ « ${libelle} » dépasse la valeur maximale autorisée (999 999 999 999 999).`;
  const negatif = (libelle: string) => `Le champ « ${libelle} » ne peut pas être négatif.`;
  const taux = { ...module1, champs: [{ cle: 'taux', libelle: 'Taux', type: 'decimal' as const }] };
  const budget = MODULES[2].exemples[0];

  // Beyond 999 999 999 999 999 a double no longer holds every whole number: the record would keep another value.
  it.each([
    ['an amount at the maximum', module3, { montant_verse: 999_999_999_999_999 }, {}],
    ['an amount one above', module3, { montant_verse: 1_000_000_000_000_000 }, { montant_verse: maximum('Montant payé') }],
    ['an amount kept as text', module3, { montant_verse: '1000000000000000' }, { montant_verse: maximum('Montant payé') }],
    ['a negative amount', module3, { montant_verse: -1 }, { montant_verse: negatif('Montant payé') }],
    ['a count above', module3, { quantite: 1e16, prix_unitaire: 0 }, { quantite: maximum('Quantité') }],
    [
      'a computed total above, from inputs within',
      module3,
      { quantite: 1000, prix_unitaire: 999_999_999_999_999, montant_verse: 0 },
      { montant_total: maximum('Coût total'), reste_a_payer: maximum('Reste à payer') },
    ],
    ['a negative decimal', taux, { taux: -2.5 }, {}],
    ['a decimal below minus the maximum', taux, { taux: -1e15 }, { taux: maximum('Taux') }],
  ])('%s', (_, def, valeurs, attendu) => {
    const base = def === taux ? {} : budget;
    expect(validerFormulaire(def, appliquerCalculs(def, { ...base, ...valeurs }))).toEqual(attendu);
  });

  it('applies to the quick-create dialog too', () => {
    const complet = { ...MODULES[0].exemples[0] };
    expect(validerCreationRapide(module1, { ...complet, montant_attendu: 1e15 })).toBe(maximum('Budget cible'));
    expect(validerCreationRapide(module1, { ...complet, montant_verse: -500 })).toBe(negatif('Budget mobilisé'));
  });
});

describe('values of the form', () => {
  it('recomputes computed fields on every change', () => {
    let valeurs = modifierValeur(module3, {}, 'quantite', 40);
    valeurs = modifierValeur(module3, valeurs, 'prix_unitaire', 65_000);
    expect(valeurs.montant_total).toBe(2_600_000);
    valeurs = modifierValeur(module3, valeurs, 'montant_verse', 1_800_000);
    expect(valeurs.reste_a_payer).toBe(800_000);
  });

  it('opens a stored record for editing with every field key and the version it started from', () => {
    const fiche = { id: 'id-1', nom_complet: 'Maison', montant_attendu: 10, autre: 'x', version_enregistrement: 4 };
    const valeurs = valeursEdition(module1, fiche);
    expect(valeurs).toMatchObject({ id: 'id-1', nom_complet: 'Maison', statut: '', reste_a_payer: 10 });
    expect(valeurs).not.toHaveProperty('autre');
    expect([versionDeBase(fiche), versionDeBase({}), versionDeBase({ version_enregistrement: '2' })]).toEqual([4, 1, 1]);
  });

  it('saves an edited example as a real record with its id', () => {
    const exemple = { ...MODULES[0].exemples[0], est_exemple: true, reste_a_payer: 1 };
    const fiche = ficheAEnregistrer(module1, exemple, 'id-1');
    expect(fiche).toMatchObject({ id: 'id-1', est_exemple: false, reste_a_payer: 15_500_000 });
    expect(ficheAEnregistrer(module1, {})).not.toHaveProperty('id');
  });
});

describe('saving from a collaborator device', () => {
  const uuids = () => {
    let n = 0;
    return () => `uuid-${++n}`;
  };
  const instant = '2026-12-01T09:00:00.000Z';

  it('sends a new record without base version and an edit with the version it started from', () => {
    const fiche = ficheAEnregistrer(module1, { nom_complet: 'Maison' });
    const nouvelle = demandeUpsert(module1, fiche, undefined, uuids(), instant);
    expect(nouvelle).toEqual({
      type: 'upsert',
      table: 'projets_vie',
      record: expect.objectContaining({
        id: 'uuid-1',
        op_uuid: 'uuid-2',
        version_enregistrement: 1,
        cree_le: instant,
        modifie_le: instant,
        est_formation: false,
        est_exemple: false,
        nom_complet: 'Maison',
      }),
    });
    expect(nouvelle).not.toHaveProperty('base_version');

    const edition = demandeUpsert(module1, ficheAEnregistrer(module1, {}, 'id-7'), 3, uuids(), instant);
    expect(edition.base_version).toBe(3);
    expect(edition.record).toMatchObject({ id: 'id-7', op_uuid: 'uuid-1', version_enregistrement: 4 });
  });

  const envoye = { id: 'x' };
  it.each([
    [{ conflit: true }, { ok: false, conflit: true, message: MESSAGE_CONFLIT }],
    [{ ok: false, conflit: true, message: 'M' }, { ok: false, conflit: true, message: 'M' }],
    [{ ok: true, horsLigne: true }, { ok: true, record: envoye, message: MESSAGE_HORS_LIGNE }],
    [{ ok: true, record: { id: 'y' } }, { ok: true, record: { id: 'y' }, message: undefined }],
    [{ ok: true }, { ok: true, record: envoye, message: undefined }],
    [{ ok: false }, { ok: false, message: MESSAGE_REFUS_MAITRE }],
    [{ ok: false, message: 'Rôle insuffisant' }, { ok: false, message: 'Rôle insuffisant' }],
  ])('outcome %j is read as %j', (issue, attendu) => {
    expect(issueEnregistrementCollaborateur(issue, envoye)).toEqual(attendu);
  });
});

describe('drafts', () => {
  it('keys drafts by module and mode', () => {
    expect(cleBrouillon('module3', false)).toBe('mirelo-draft-module3-op');
    expect(cleBrouillon('module3', true)).toBe('mirelo-draft-module3-form');
  });

  it('keep a half-filled new record, automatic code included, until a creation removes them', () => {
    const local = stockage();
    const cle = cleBrouillon('module1', false);
    fixerHorloge(() => new Date(2026, 11, 1, 9, 0, 0, 1234));
    const nouvelle = valeursNouvelleFiche(module1, lireBrouillon(local, cle));
    const premiere = modifierValeur(module1, nouvelle, 'nom_complet', 'Maison');
    ecrireBrouillon(local, cle, { ...premiere, lieu_projet: '' });
    expect(premiere.code_projet).toBe('PRO-2026-1234');

    // Abandoned, then reopened on another day: the draft wins, defaults fill only its empty values.
    fixerHorloge(() => new Date(2026, 11, 5, 9, 0, 0, 5678));
    const reouverte = valeursNouvelleFiche(module1, lireBrouillon(local, cle));
    expect(reouverte).toMatchObject({ code_projet: 'PRO-2026-1234', nom_complet: 'Maison', date_debut: '01/12/2026' });

    supprimerBrouillon(local, cle);
    expect(valeursNouvelleFiche(module1, lireBrouillon(local, cle))).toMatchObject({
      code_projet: 'PRO-2026-5678',
      nom_complet: '',
      date_debut: '05/12/2026',
    });
  });

  it('never writes a draft for an edited record and ignores what cannot be read or written', () => {
    const local = stockage();
    ecrireBrouillon(local, 'k', { a: 1 }, 'id-1');
    expect(local.donnees.size).toBe(0);
    for (const brut of ['{oops', '[1]', 'null', '"texte"']) {
      local.donnees.set('k', brut);
      expect(lireBrouillon(local, 'k')).toBeNull();
    }
    const casse = stockage(true);
    expect(() => ecrireBrouillon(casse, 'k', { a: 1 })).not.toThrow();
    expect(lireBrouillon(casse, 'k')).toBeNull();
    expect(() => supprimerBrouillon(casse, 'k')).not.toThrow();
    expect(lireBrouillon(null, 'k')).toBeNull();
  });
});

describe('quick create', () => {
  it('offers every required project field that has no default', () => {
    expect(champsCreationRapide(module1).map((c) => c.cle)).toEqual([
      'code_projet',
      'nom_complet',
      'categorie',
      'priorite',
      'date_debut',
      'date_echeance',
      'lieu_projet',
      'montant_attendu',
      'montant_verse',
      'avancement_pct',
    ]);
  });

  it('stops at the first fault in field order', () => {
    const complet = { ...MODULES[0].exemples[0] };
    expect(validerCreationRapide(module1, complet)).toBeNull();
    expect(validerCreationRapide(module1, { ...complet, date_debut: '32/01/2026', lieu_projet: '' })).toBe(
      "Date lancement : La date 32/01/2026 n'existe pas dans le calendrier.",
    );
    expect(validerCreationRapide(module1, { ...complet, nom_complet: ' ', lieu_projet: '' })).toBe(
      'Le champ « Intitulé du projet » est obligatoire.',
    );
  });
});

describe('layout', () => {
  const large = (i: number) =>
    rangeesLarges(MODULES[i].champs)
      .map((rangee) => rangee.map((c) => `${c.cle} ${c.largeur}`).join(', '))
      .join(' / ');

  it.each([
    [
      0,
      'code_projet 22, nom_complet 45, categorie 33 / priorite 22, date_debut 22, date_echeance 22, lieu_projet 34 / montant_attendu 34, montant_verse 33, reste_a_payer 33 / avancement_pct 33, statut 67 / observations 100',
    ],
    [
      1,
      'reference_etape 20, code_projet 20, designation 40, phase 20 / priorite 20, date_debut 20, date_echeance 20, responsable 40 / effort_jours 33, statut 67 / observations 100',
    ],
    [
      2,
      'numero_poste 20, date_depense 20, code_projet 20, designation 40 / categorie_budget 34, fournisseur 33, quantite 11, prix_unitaire 22 / montant_total 34, montant_verse 33, reste_a_payer 33 / mode_reglement 50, statut 50 / observations 100',
    ],
    [
      3,
      'code_contact 20, nom_complet 40, role_metier 20, code_projet 20 / telephone 25, ville_quartier 25, date_engagement 25, montant_attendu 25 / montant_verse 25, reste_a_payer 25, evaluation 25, statut 25 / observations 100',
    ],
    [
      4,
      'reference_piece 25, date_operation 25, code_projet 25, type_suivi 25 / designation 45, organisme 33, date_expiration 22 / montant_mvt 50, statut 50 / observations 100',
    ],
  ])('module %i on a wide window', (i, attendu) => {
    expect(large(i)).toBe(attendu);
  });

  it('lets a lone narrow field join the row above, except after a full-width field', () => {
    const texte = (cle: string): DefinitionChamp => ({ cle, libelle: cle, type: 'texte' });
    const lignes = (cles: string[]) => rangeesLarges(cles.map(texte)).map((r) => r.map((c) => `${c.cle} ${c.largeur}`));
    expect(lignes(['nom', 'designation', 'lieu'])).toEqual([['nom 37', 'designation 36', 'lieu 27']]);
    expect(lignes(['observations', 'quantite'])).toEqual([['observations 100'], ['quantite 100']]);
  });

  it.each([
    [[20, 20, 20, 40], [20, 20, 20, 40]],
    [[10, 10, 10, 10], [25, 25, 25, 25]],
    [[40, 30, 30, 10], [36, 27, 27, 10]],
    [[40, 40, 30], [37, 36, 27]],
    [[5, 5, 80], [10, 10, 80]],
    [[100], [100]],
  ])('weights %j become %j', (poids, attendu) => {
    expect(pourcentagesRangee(poids)).toEqual(attendu);
  });

  it('pairs short fields on phones', () => {
    const paires = MODULES.map((m) =>
      rangeesTelephone(m.champs)
        .filter((r) => r.length === 2)
        .map((r) => r.join(' + ')),
    );
    expect(paires).toEqual([
      ['priorite + date_debut', 'date_echeance + lieu_projet', 'avancement_pct + statut'],
      ['phase + priorite', 'date_debut + date_echeance', 'responsable + effort_jours'],
      ['categorie_budget + fournisseur', 'mode_reglement + statut'],
      ['telephone + ville_quartier', 'reste_a_payer + evaluation'],
      ['reference_piece + date_operation'],
    ]);
    // Every field appears once, in order.
    for (const m of MODULES) expect(rangeesTelephone(m.champs).flat()).toEqual(m.champs.map((c) => c.cle));
  });

  it.each([
    // Measured width of the form itself.
    [1640, 1920, false, 'larges'],
    [688, 800, false, 'larges'],
    [600, 800, false, 'paires'],
    [366, 390, true, 'paires'],
    [300, 320, true, 'une'],
    // Width not readable: the window decides, as before any measure.
    [0, 1200, false, 'larges'],
    [0, 700, false, 'une'],
    [0, 390, true, 'paires'],
  ])('a form %i px wide in a %i px window (phone %s) starts with %s', (largeur, fenetre, telephone, attendu) => {
    expect(dispositionDeDepart(largeur, { largeur: fenetre, telephone })).toBe(attendu);
  });

  it('pairs neighbours two by two off the phone, full-width fields alone, every field once', () => {
    const rangees = rangeesDisposition(module3.champs, 'paires', false);
    expect(rangees.map((r) => r.map((c) => c.cle).join(' + '))).toEqual([
      'numero_poste + date_depense',
      'code_projet + designation',
      'categorie_budget + fournisseur',
      'quantite + prix_unitaire',
      'montant_total + montant_verse',
      'reste_a_payer + mode_reglement',
      'statut',
      'observations',
    ]);
    expect(rangees.flat().map((c) => c.largeur)).toEqual([...Array(12).fill(50), 100, 100]);
    expect(rangeesDisposition(module3.champs, 'paires', true)).toEqual(
      rangeesTelephone(module3.champs).map((r) => r.map((cle) => ({ cle, largeur: 100 / r.length }))),
    );
    expect(rangeesDisposition(module3.champs, 'une', false).every((r) => r.length === 1)).toBe(true);
  });

  it.each([
    ['', 0],
    ['Mi', 1.24],
    ['W@#%', 3.68],
    ['Ém', 1.46],
    ["il.,;:'|()[]{} ", 15 * 0.32],
    ['frtj-/', 6 * 0.42],
    ['N° poste budget *', 8.64],
    ['Solde dû (FCFA)', 7.8],
  ])('label %j is about %f em wide', (libelle, attendu) => {
    expect(largeurLibelleEm(libelle)).toBeCloseTo(attendu, 6);
  });
});

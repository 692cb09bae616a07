import { describe, expect, it } from 'vitest';
import { MODULES } from '../model/definitions';
import { alignementParDefaut } from './a4';

describe('alignementParDefaut', () => {
  it.each([
    // Numbers right: by type, by a computed key, by a key of any other type.
    ['montant_total', 'montant', 'right'],
    ['note_finale', 'decimal', 'right'],
    ['rang', 'entier', 'right'],
    ['reste_a_payer', 'calcule', 'right'],
    ['nb_jours', 'calcule', 'right'],
    ['acompte_verse', 'texte', 'right'],
    // A key word of computed fields only does not make a text column numeric.
    ['note_interne', 'textarea', 'left'],
    ['duree_calculee', 'calcule', 'left'],
    // Dates, statuses, codes and references centred.
    ['date_echeance', 'date', 'center'],
    ['statut', 'statut', 'center'],
    ['etat_dossier', 'select', 'center'],
    ['mise_a_jour_date', 'texte', 'center'],
    ['code_projet', 'texte', 'center'],
    ['  Reference_etape', 'texte', 'center'],
    ['numero_poste', 'texte', 'center'],
    ['immatriculation', 'texte', 'center'],
    ['id', 'texte', 'center'],
    ['id_contrat', 'texte', 'center'],
    // "id" as the start of a word is not an identifier.
    ['idee_cadeau', 'texte', 'left'],
    ['designation', 'texte', 'left'],
    ['telephone', 'telephone', 'left'],
    ['categorie', 'select', 'left'],
  ])('%j of type %j aligns %j', (cle, type, attendu) => {
    expect(alignementParDefaut(cle, type)).toBe(attendu);
  });

  it('aligns the amounts of every module right and their codes centred', () => {
    const colonnes = MODULES.map((m) =>
      m.colonnes.slice(0, 6).map((cle) => {
        const champ = m.champs.find((c) => c.cle === cle);
        return `${cle}:${champ ? alignementParDefaut(cle, champ.type)[0] : '?'}`;
      }),
    );
    expect(colonnes).toEqual([
      ['code_projet:c', 'nom_complet:l', 'categorie:l', 'date_echeance:c', 'reste_a_payer:r', 'statut:c'],
      ['reference_etape:c', 'code_projet:c', 'designation:l', 'phase:l', 'date_echeance:c', 'statut:c'],
      ['numero_poste:c', 'date_depense:c', 'code_projet:c', 'designation:l', 'montant_total:r', 'reste_a_payer:r'],
      ['code_contact:c', 'nom_complet:l', 'role_metier:l', 'code_projet:c', 'telephone:l', 'reste_a_payer:r'],
      ['reference_piece:c', 'date_operation:c', 'code_projet:c', 'type_suivi:l', 'designation:l', 'montant_mvt:r'],
    ]);
  });
});

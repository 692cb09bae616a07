// Module records turned into documents: a record sheet, a table listing or a blank paper form.
import { aujourdhui } from '../core/dates';
import { estChampMontant, formaterMontant, sommeExacte } from '../core/formats';
import type { DefinitionChamp, DefinitionModule, Valeurs } from '../model/definitions';
import { nombreOperande } from '../model/definitions/calculs';
import { type DocumentA4, type Orientation, profilA4, type TypeDocument } from './a4';
import { LIGNE_ENTETE, type ReglagesAlignementTableau, reglagesParDefaut, resoudreAlignement } from './alignement';
import type { StructureOrganisation } from './organisation';

/** What a document reads beside the records: the identity (with its currency) and the module's alignment settings. */
export interface ContexteDocument {
  structure: StructureOrganisation;
  reglages?: ReglagesAlignementTableau;
}

const texte = (v: unknown) => (v == null ? '' : String(v));

function reference(def: DefinitionModule, fiche: Valeurs): string {
  const valeur = fiche[def.colonnes[0]];
  return valeur == null ? texte(fiche.id).slice(0, 8) : texte(valeur);
}

const estMontant = (champ: DefinitionChamp | undefined) => !!champ && estChampMontant(champ.cle, champ.type);

function documentFiche(
  def: DefinitionModule,
  fiche: Valeurs,
  orientation: Orientation,
  devise: string,
): Pick<DocumentA4, 'entetes' | 'lignes' | 'largeursColonnes' | 'alignements' | 'reference'> {
  const paires = def.champs.map((champ) => {
    const brut = fiche[champ.cle];
    const valeur = estMontant(champ) ? formaterMontant(brut ?? 0, devise) : texte(brut).trim() || '—';
    return [champ.libelle, valeur];
  });
  if (orientation !== 'landscape') {
    return {
      entetes: ['Rubrique', 'Information enregistrée'],
      lignes: paires,
      largeursColonnes: ['34%', '66%'],
      alignements: ['left', 'left'],
      reference: reference(def, fiche),
    };
  }
  const moitie = Math.ceil(paires.length / 2);
  const lignes = paires.slice(0, moitie).map((gauche, i) => [...gauche, ...(paires[moitie + i] ?? ['', ''])]);
  return {
    entetes: ['Rubrique', 'Information', 'Rubrique', 'Information'],
    lignes,
    largeursColonnes: ['19%', '31%', '19%', '31%'],
    alignements: ['left', 'left', 'left', 'left'],
    reference: reference(def, fiche),
  };
}

/** Columns of a listing: the list columns, then in landscape other non-textarea fields, up to the profile's limit. */
export function colonnesListe(def: DefinitionModule, orientation: Orientation): string[] {
  const max = profilA4(orientation).maxColonnes;
  const colonnes = [...def.colonnes];
  if (orientation === 'landscape') {
    for (const champ of def.champs) {
      if (colonnes.length >= max) break;
      if (champ.type !== 'textarea' && !colonnes.includes(champ.cle)) colonnes.push(champ.cle);
    }
  }
  return colonnes.slice(0, max);
}

/**
 * A record sheet ("fiche" with exactly one record) or a table listing (every other case) of module
 * records, in the order given.
 */
export function construireDocumentModule(
  def: DefinitionModule,
  fiches: readonly Valeurs[],
  titre: string,
  orientation: Orientation,
  typeDocument: TypeDocument,
  contexte: ContexteDocument,
  signable = true,
): DocumentA4 {
  const { structure } = contexte;
  const devise = structure.devise;
  const commun = { titre, dateDocument: aujourdhui(), structure, signable, orientation, typeDocument };
  if (typeDocument === 'fiche' && fiches.length === 1) {
    return { ...commun, ...documentFiche(def, fiches[0], orientation, devise), densiteTableau: 'normal' };
  }
  const reglages = contexte.reglages ?? reglagesParDefaut();
  const cles = colonnesListe(def, orientation);
  const champs = cles.map((cle) => def.champs.find((c) => c.cle === cle));
  const type = (i: number) => champs[i]?.type ?? 'texte';
  const alignementsEntetes = cles.map((cle, i) => resoudreAlignement(reglages, LIGNE_ENTETE, cle, type(i)));
  const cellule = (fiche: Valeurs, i: number) =>
    estMontant(champs[i]) ? formaterMontant(fiche[cles[i]] ?? 0, devise) : texte(fiche[cles[i]]);
  const montants = champs.some(estMontant);
  const ligneTotaux =
    montants && fiches.length >= 2
      ? cles.map((cle, i) => {
          if (i === 0) return `TOTAL (${fiches.length})`;
          if (!estMontant(champs[i])) return '';
          return formaterMontant(sommeExacte(fiches.map((f) => nombreOperande(f[cle]))), devise);
        })
      : undefined;
  return {
    ...commun,
    reference: fiches.length === 1 ? reference(def, fiches[0]) : undefined,
    entetes: cles.map((cle, i) => champs[i]?.libelle ?? cle),
    lignes: fiches.map((f) => cles.map((_, i) => cellule(f, i))),
    ligneTotaux,
    alignements: alignementsEntetes.map((a) => a.h),
    alignementsEntetes,
    alignementsCellules: fiches.map((f) => cles.map((cle, i) => resoudreAlignement(reglages, texte(f.id), cle, type(i)))),
    densiteTableau: reglages.densiteGlobale,
  };
}

/** Lines of a blank form per orientation. */
export const LIGNES_VIERGE = { portrait: 12, landscape: 10 } as const;

/** The blank paper form of a module: numbered empty lines to fill by hand, then carry over. */
export function documentFicheVierge(
  def: DefinitionModule,
  structure: StructureOrganisation,
  orientation: Orientation,
): DocumentA4 {
  const profil = profilA4(orientation);
  const champs = def.champs.filter((c) => c.type !== 'calcule').slice(0, profil.maxChampsVierge);
  const lignes = Array.from({ length: LIGNES_VIERGE[profil.orientation] }, (_, i) => [
    String(i + 1),
    ...champs.map(() => ''),
    '[ ]',
    '',
  ]);
  const entetes = ['Repère', ...champs.map((c) => c.libelle), 'Reporté', 'Réf. app'];
  return {
    titre: `Fiche de saisie vierge — ${def.nom}`,
    dateDocument: aujourdhui(),
    structure,
    entetes,
    lignes,
    alignements: entetes.map(() => 'left'),
    densiteTableau: 'normal',
    signable: false,
    orientation: profil.orientation,
    typeDocument: 'liste',
  };
}

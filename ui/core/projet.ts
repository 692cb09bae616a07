// Everything about one project gathered from the five modules: its stages and their progress, its
// budget lines, what is left to pay each provider, its procedures and savings, and its due lines.
// Pure: the records and today's date come in, the page's figures go out; nothing stored changes.
import { type Somme, sommeExacte } from '../model/definitions/calculs';
import { nombreOperande, type Valeurs } from '../model/definitions';
import { module1 } from '../model/definitions/module1';
import { module2 } from '../model/definitions/module2';
import { module3 } from '../model/definitions/module3';
import { module4 } from '../model/definitions/module4';
import { module5 } from '../model/definitions/module5';
import { type AFaire, calculerAFaire, joursJusqua } from './echeances';
import { cleTriDate } from './formats';
import { normaliserTexte } from './rechercheGlobale';

const texte = (v: unknown) => (v == null ? '' : String(v).trim());

/** Stores whose records name their project in `code_projet`. */
export const TABLES_DU_PROJET: readonly string[] = [module2.table, module3.table, module4.table, module5.table];

/** Kinds of procedure entry that put money aside for the project. */
const TYPES_EPARGNE: readonly string[] = ['Versement épargne', 'Contribution famille'];

/**
 * The texts a record may hold in `code_projet` to belong to the project: its code, and its title,
 * which the form stores when the project is picked from the suggestions or made by quick-create.
 * Compared as stored, so that a store's index on `code_projet` finds the same records; empty texts
 * name nothing.
 */
export function clesProjet(projet: Valeurs): string[] {
  const cles = [projet.code_projet, projet.nom_complet].filter((c): c is string => typeof c === 'string' && c !== '');
  return [...new Set(cles)];
}

function appartientAuProjet(cles: readonly string[], fiche: Valeurs): boolean {
  return typeof fiche.code_projet === 'string' && cles.includes(fiche.code_projet);
}

export interface LigneEtape {
  id: string;
  libelle: string;
  statut: string;
  /** "Date limite", as stored. */
  date: string;
  /** Days left to the date (negative when late); null without a date or once done. */
  jours: number | null;
  terminee: boolean;
  exemple: boolean;
}

export interface LigneBudget {
  id: string;
  libelle: string;
  fournisseur: string;
  statut: string;
  date: string;
  prevu: number;
  paye: number;
  reste: number;
  exemple: boolean;
}

export interface LignePrestataire {
  /** The contact's record, when the provider is one of the project's contacts. */
  id: string | null;
  nom: string;
  role: string;
  statut: string;
  /** The contract's balance ("Solde dû"); 0 for a supplier known only from budget lines. */
  soldeContrat: number;
  /** What the project's budget lines naming this provider still leave to pay. */
  resteBudget: Somme;
  exemple: boolean;
}

export interface LigneDemarche {
  id: string;
  libelle: string;
  type: string;
  statut: string;
  /** "Échéance / Validité", as stored. */
  date: string;
  jours: number | null;
  montant: number;
  epargne: boolean;
  exemple: boolean;
}

export interface ResumeProjet {
  projet: Valeurs;
  etapes: LigneEtape[];
  progression: { terminees: number; total: number; pourcent: number };
  budget: { lignes: LigneBudget[]; prevu: Somme; paye: Somme; reste: Somme };
  prestataires: { lignes: LignePrestataire[]; soldeContrats: Somme; resteBudget: Somme };
  demarches: LigneDemarche[];
  /** Savings put aside against the project's target ("Budget cible"); `pourcent` capped at 100. */
  epargne: { total: Somme; cible: number; pourcent: number };
  aFaire: AFaire;
}

/** Share of `partie` in `tout`, whole percent from 0 to 100; 0 when there is no whole. */
function pourcentage(partie: Somme, tout: Somme): number {
  const t = Number(tout);
  if (!(t > 0)) return 0;
  return Math.max(0, Math.min(100, Math.round((Number(partie) * 100) / t)));
}

// Money sums leave out records whose status says they were cancelled, as the module indicators do.
const compte = (f: Valeurs) => f.statut !== 'Annulée';
/** Orders lines by their "JJ/MM/AAAA" date, each date turned into its sort key once. */
function trierParDate<T extends { date: string }>(lignes: readonly T[], sansDateALaFin = false): T[] {
  const cle = (l: T) => (sansDateALaFin && l.date === '' ? '\uffff' : cleTriDate(l.date));
  return lignes
    .map((l) => [cle(l), l] as const)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([, l]) => l);
}

/**
 * The summary of `projet` from the records of each store (by store name) of one mode: training
 * records in training mode, the others (examples included, marked) otherwise. Records of the other
 * mode and of other projects are left out; each record counts once.
 */
export function resumerProjet(
  projet: Valeurs,
  tables: Readonly<Record<string, readonly Valeurs[] | undefined>>,
  instant: Date,
  formation: boolean,
): ResumeProjet {
  const cles = clesProjet(projet);
  const duProjet = (table: string) =>
    (tables[table] ?? []).filter((f) => (f.est_formation === true) === formation && appartientAuProjet(cles, f));
  const [etapes, budget, contacts, demarches] = TABLES_DU_PROJET.map(duProjet);
  const exemple = (f: Valeurs) => f.est_exemple === true;

  const lignesEtapes: LigneEtape[] = trierParDate(
    etapes.map((f) => {
      const terminee = f.statut === 'Terminé';
      return {
        id: texte(f.id),
        libelle: texte(f.designation) || texte(f.reference_etape) || texte(f.id),
        statut: texte(f.statut),
        date: texte(f.date_echeance),
        jours: terminee ? null : joursJusqua(f.date_echeance, instant),
        terminee,
        exemple: exemple(f),
      };
    }),
  );
  const terminees = lignesEtapes.filter((e) => e.terminee).length;

  const lignesBudget: LigneBudget[] = trierParDate(
    budget.map((f) => ({
      id: texte(f.id),
      libelle: texte(f.designation) || texte(f.numero_poste) || texte(f.id),
      fournisseur: texte(f.fournisseur),
      statut: texte(f.statut),
      date: texte(f.date_depense),
      prevu: nombreOperande(f.montant_total),
      paye: nombreOperande(f.montant_verse),
      reste: nombreOperande(f.reste_a_payer),
      exemple: exemple(f),
    })),
  );
  const budgetCompte = budget.filter(compte);

  // One line per contact, then one per supplier of the budget lines that is none of them.
  const restesParFournisseur = new Map<string, { nom: string; restes: number[]; exemple: boolean }>();
  const restesNommes: number[] = [];
  for (const f of budgetCompte) {
    const nom = texte(f.fournisseur);
    const cle = normaliserTexte(nom);
    if (cle === '') continue;
    const entree = restesParFournisseur.get(cle) ?? { nom, restes: [], exemple: true };
    entree.restes.push(nombreOperande(f.reste_a_payer));
    restesNommes.push(nombreOperande(f.reste_a_payer));
    entree.exemple &&= exemple(f);
    restesParFournisseur.set(cle, entree);
  }
  const lignesPrestataires: LignePrestataire[] = contacts.map((f) => {
    const cle = normaliserTexte(texte(f.nom_complet));
    const duBudget = restesParFournisseur.get(cle);
    restesParFournisseur.delete(cle);
    return {
      id: texte(f.id),
      nom: texte(f.nom_complet) || texte(f.code_contact) || texte(f.id),
      role: texte(f.role_metier),
      statut: texte(f.statut),
      soldeContrat: compte(f) ? nombreOperande(f.reste_a_payer) : 0,
      resteBudget: sommeExacte(duBudget?.restes ?? []),
      exemple: exemple(f),
    };
  });
  for (const { nom, restes, exemple: ex } of restesParFournisseur.values()) {
    lignesPrestataires.push({ id: null, nom, role: '', statut: '', soldeContrat: 0, resteBudget: sommeExacte(restes), exemple: ex });
  }

  const lignesDemarches: LigneDemarche[] = trierParDate(
    demarches.map((f) => ({
      id: texte(f.id),
      libelle: texte(f.designation) || texte(f.reference_piece) || texte(f.id),
      type: texte(f.type_suivi),
      statut: texte(f.statut),
      date: texte(f.date_expiration),
      jours: joursJusqua(f.date_expiration, instant),
      montant: nombreOperande(f.montant_mvt),
      epargne: TYPES_EPARGNE.includes(texte(f.type_suivi)),
      exemple: exemple(f),
    })),
  );
  const epargne = sommeExacte(
    demarches.filter((f) => compte(f) && TYPES_EPARGNE.includes(texte(f.type_suivi))).map((f) => nombreOperande(f.montant_mvt)),
  );
  const cible = nombreOperande(projet.montant_attendu);

  return {
    projet,
    etapes: lignesEtapes,
    progression: { terminees, total: lignesEtapes.length, pourcent: pourcentage(terminees, lignesEtapes.length) },
    budget: {
      lignes: lignesBudget,
      prevu: sommeExacte(budgetCompte.map((f) => nombreOperande(f.montant_total))),
      paye: sommeExacte(budgetCompte.map((f) => nombreOperande(f.montant_verse))),
      reste: sommeExacte(budgetCompte.map((f) => nombreOperande(f.reste_a_payer))),
    },
    prestataires: {
      lignes: lignesPrestataires,
      soldeContrats: sommeExacte(lignesPrestataires.map((p) => p.soldeContrat)),
      resteBudget: sommeExacte(restesNommes),
    },
    demarches: lignesDemarches,
    epargne: { total: epargne, cible, pourcent: pourcentage(epargne, cible) },
    aFaire: calculerAFaire(
      { [module1.table]: [projet], [module2.table]: etapes, [module5.table]: demarches },
      instant,
      formation,
    ),
  };
}

/** A project as the dashboard lists it. */
export interface ProjetEnCours {
  id: string;
  nom: string;
  code: string;
  statut: string;
  /** "Échéance cible", as stored. */
  date: string;
  exemple: boolean;
}

/** The projects of one mode that are not finished, the nearest due date first (no date last). */
export function projetsEnCours(projets: readonly Valeurs[], formation: boolean): ProjetEnCours[] {
  const enCours = projets
    .filter((f) => (f.est_formation === true) === formation && f.statut !== 'Terminé')
    .map((f) => ({
      id: texte(f.id),
      nom: texte(f.nom_complet) || texte(f.code_projet) || texte(f.id),
      code: texte(f.code_projet),
      statut: texte(f.statut),
      date: texte(f.date_echeance),
      exemple: f.est_exemple === true,
    }));
  return trierParDate(enCours, true);
}

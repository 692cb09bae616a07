// Search across every module: an index built once when the search opens (the normalised texts of each
// module's records, joined), then each keystroke scans each module's text once, counts its matches
// and ranks only those that may enter the best few.
import type { DefinitionModule, Valeurs } from '../model/definitions';

/** Search form of a text: accents removed, lower case, spaces collapsed. */
export function normaliserTexte(valeur: string): string {
  return valeur
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/\s+/g, ' ')
    .trim();
}

const texte = (v: unknown): string => (v == null ? '' : String(v).trim());

/** Fields that name a record, in the order they are looked for. */
const CHAMPS_TITRE = ['nom_complet', 'designation'];

// Joins the records' texts of a module: typing cannot give it, so no match spans two records.
const SEPARATEUR = '\u0001';

interface Entree {
  moduleId: string;
  id: string;
  titre: string;
  /** The record's reference (the module's first list column) and its project code, when not the title. */
  detail: string;
  exemple: boolean;
  titreNorme: string;
  /** Title and every other value of the record, normalised. */
  toutNorme: string;
}

/**
 * The records of one module in title order, and their texts joined, so that a search is one scan
 * of one text instead of one per record; `debuts[i]` is where record i's text starts in `tout`.
 */
interface ModuleIndexe {
  module: DefinitionModule;
  entrees: readonly Entree[];
  tout: string;
  debuts: readonly number[];
}

export interface IndexRecherche {
  modules: readonly ModuleIndexe[];
}

/**
 * The index of the records of one mode, as the module lists show them: training records in training
 * mode, the others (examples included, marked) otherwise. A copy received from the owner's device
 * (`externes`) never holds training records for the list, whatever the mode of the page.
 */
export function indexerRecherche(
  modules: readonly DefinitionModule[],
  tables: Readonly<Record<string, readonly Valeurs[] | undefined>>,
  formation: boolean,
  externes = false,
): IndexRecherche {
  const duMode = (f: Valeurs) => (externes ? f.est_formation !== true : (f.est_formation === true) === formation);
  return {
    modules: modules.map((def) => {
      const cles = def.champs.map((c) => c.cle);
      const entrees: Entree[] = [];
      for (const fiche of tables[def.table] ?? []) {
        if (!duMode(fiche)) continue;
        const cleTitre = CHAMPS_TITRE.find((c) => texte(fiche[c]) !== '');
        const reference = texte(fiche[def.colonnes[0]]);
        const titre = cleTitre ? texte(fiche[cleTitre]) : reference || texte(fiche.id);
        const projet = def.colonnes[0] === 'code_projet' ? '' : texte(fiche.code_projet);
        const detail = [cleTitre ? reference : '', projet].filter((t) => t !== '' && t !== titre).join(' · ');
        const autres = cles.filter((c) => c !== cleTitre).map((c) => texte(fiche[c]));
        entrees.push({
          moduleId: def.id,
          id: texte(fiche.id),
          titre,
          detail,
          exemple: fiche.est_exemple === true,
          titreNorme: normaliserTexte(titre),
          toutNorme: normaliserTexte([titre, ...autres].join(' \u0000 ')),
        });
      }
      // Title order, ties in stored order (the sort is stable): a scan meets equal ranks best first.
      entrees.sort((a, b) => (a.titreNorme < b.titreNorme ? -1 : a.titreNorme > b.titreNorme ? 1 : 0));
      const tout = entrees.map((e) => e.toutNorme).join(SEPARATEUR);
      const debuts: number[] = [];
      let position = 0;
      for (const e of entrees) {
        debuts.push(position);
        const fin = position + e.toutNorme.length;
        // A slice of the joined text shares its characters: the index holds each text once.
        e.toutNorme = tout.slice(position, fin);
        position = fin + SEPARATEUR.length;
      }
      return { module: def, entrees, tout, debuts };
    }),
  };
}

export interface ResultatRecherche {
  moduleId: string;
  id: string;
  titre: string;
  detail: string;
  exemple: boolean;
}

export interface GroupeRecherche {
  module: DefinitionModule;
  /** Every match of the module, of which `resultats` are the best. */
  total: number;
  resultats: ResultatRecherche[];
}

/** Matches at the start of a word, "é" of "épargne" and "(" of "(2026)" aside. */
function debutDeMot(dans: string, mot: string): boolean {
  let i = dans.indexOf(mot);
  while (i >= 0) {
    if (i === 0 || !/[a-z0-9]/.test(dans[i - 1])) return true;
    i = dans.indexOf(mot, i + 1);
  }
  return false;
}

// What each rank asks of a record that holds every word of the search, best first: the title beats
// the other values; within each, the start of the text beats the start of a word, which beats the
// middle of a word. A record that meets none ranks last.
const CONDITIONS_RANG: readonly ((e: Entree, cherche: string, mots: readonly string[]) => boolean)[] = [
  (e, cherche) => e.titreNorme.startsWith(cherche),
  (e, cherche) => debutDeMot(e.titreNorme, cherche),
  (e, cherche) => e.titreNorme.includes(cherche),
  (e, _cherche, mots) => mots.every((m) => e.titreNorme.includes(m)),
  (e, cherche) => debutDeMot(e.toutNorme, cherche),
  (e, cherche) => e.toutNorme.includes(cherche),
];
const RANG_DERNIER = CONDITIONS_RANG.length;

/** Rank of a match (lower is better) when below `borne`; `borne` otherwise. */
function rang(e: Entree, cherche: string, mots: readonly string[], borne: number): number {
  for (let r = 0; r < borne; r++) if (CONDITIONS_RANG[r](e, cherche, mots)) return r;
  return borne;
}

/**
 * The best `limite` matches of each module, best first (ties in title order), grouped by module;
 * groups with a better best match come first, then in module order. An empty search finds nothing.
 */
export function chercherPartout(index: IndexRecherche, recherche: string, limite = 5): GroupeRecherche[] {
  const cherche = normaliserTexte(recherche);
  if (cherche === '') return [];
  const mots = cherche.split(' ');
  const groupes: (GroupeRecherche & { meilleur: number; ordre: number })[] = [];
  index.modules.forEach((module, ordre) => {
    const trouves = chercherDansModule(module, cherche, mots, limite);
    if (trouves.total === 0) return;
    groupes.push({
      module: module.module,
      total: trouves.total,
      resultats: trouves.meilleurs.map(({ e }) => ({
        moduleId: e.moduleId,
        id: e.id,
        titre: e.titre,
        detail: e.detail,
        exemple: e.exemple,
      })),
      meilleur: trouves.meilleurs[0].rang,
      ordre,
    });
  });
  groupes.sort((a, b) => a.meilleur - b.meilleur || a.ordre - b.ordre);
  return groupes.map(({ module, total, resultats }) => ({ module, total, resultats }));
}

// Counts the records of one module that hold every word, keeping the best `limite`. The longest
// word has the fewest matches: one scan of the joined texts finds it, the other words are looked
// for in the records it finds.
function chercherDansModule(
  { entrees, tout, debuts }: ModuleIndexe,
  cherche: string,
  mots: readonly string[],
  limite: number,
): { total: number; meilleurs: { rang: number; e: Entree }[] } {
  const meilleurs: { rang: number; e: Entree }[] = [];
  let total = 0;
  const garder = (e: Entree) => {
    total++;
    // Records come in title order, so one ranked equal to the last kept stays out: only a better
    // rank needs looking for.
    const borne = meilleurs.length === limite ? meilleurs[limite - 1].rang : RANG_DERNIER;
    const r = rang(e, cherche, mots, borne);
    if (meilleurs.length === limite && r === borne) return;
    let i = meilleurs.length;
    while (i > 0 && r < meilleurs[i - 1].rang) i--;
    meilleurs.splice(i, 0, { rang: r, e });
    if (meilleurs.length > limite) meilleurs.pop();
  };
  if (cherche.includes(SEPARATEUR)) {
    for (const e of entrees) if (mots.every((m) => e.toutNorme.includes(m))) garder(e);
    return { total, meilleurs };
  }
  const guide = mots.reduce((a, b) => (b.length > a.length ? b : a));
  const autres = mots.filter((m) => m !== guide);
  let n = 0;
  for (let trouve = tout.indexOf(guide); trouve >= 0; trouve = tout.indexOf(guide, debuts[n])) {
    while (n + 1 < debuts.length && debuts[n + 1] <= trouve) n++;
    const e = entrees[n];
    if (autres.every((m) => e.toutNorme.includes(m))) garder(e);
    // The next scan starts at the next record: each record is counted once.
    n++;
    if (n === debuts.length) break;
  }
  return { total, meilleurs };
}

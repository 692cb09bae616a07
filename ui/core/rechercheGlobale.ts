// Search across every module: an index built once when the search opens (the normalised text of each
// record), then each keystroke scans it and keeps the best few matches of each module.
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

export interface IndexRecherche {
  modules: readonly DefinitionModule[];
  entrees: readonly Entree[];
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
  const entrees: Entree[] = [];
  for (const def of modules) {
    const cles = def.champs.map((c) => c.cle);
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
  }
  return { modules, entrees };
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

/**
 * Rank of a record for the search (lower is better), or null when some word of the search is in
 * none of its values. The title beats the other values; within each, the start of the text beats
 * the start of a word, which beats the middle of a word.
 */
function rang(e: Entree, cherche: string, mots: readonly string[]): number | null {
  for (const mot of mots) if (!e.toutNorme.includes(mot)) return null;
  const t = e.titreNorme;
  if (t.startsWith(cherche)) return 0;
  if (debutDeMot(t, cherche)) return 1;
  if (t.includes(cherche)) return 2;
  if (mots.every((m) => t.includes(m))) return 3;
  if (debutDeMot(e.toutNorme, cherche)) return 4;
  if (e.toutNorme.includes(cherche)) return 5;
  return 6;
}

/**
 * The best `limite` matches of each module, best first (ties in title order), grouped by module;
 * groups with a better best match come first, then in module order. An empty search finds nothing.
 */
export function chercherPartout(index: IndexRecherche, recherche: string, limite = 5): GroupeRecherche[] {
  const cherche = normaliserTexte(recherche);
  if (cherche === '') return [];
  const mots = cherche.split(' ');
  const parModule = new Map<string, { total: number; meilleurs: { rang: number; e: Entree }[] }>();
  for (const e of index.entrees) {
    const r = rang(e, cherche, mots);
    if (r === null) continue;
    let groupe = parModule.get(e.moduleId);
    if (!groupe) parModule.set(e.moduleId, (groupe = { total: 0, meilleurs: [] }));
    groupe.total++;
    // Only the best few are kept, in order: one insertion in a short array per match.
    const m = groupe.meilleurs;
    if (m.length === limite && !avant(r, e, m[m.length - 1])) continue;
    let i = m.length;
    while (i > 0 && avant(r, e, m[i - 1])) i--;
    m.splice(i, 0, { rang: r, e });
    if (m.length > limite) m.pop();
  }
  const groupes: (GroupeRecherche & { meilleur: number; ordre: number })[] = [];
  index.modules.forEach((module, ordre) => {
    const g = parModule.get(module.id);
    if (!g) return;
    groupes.push({
      module,
      total: g.total,
      resultats: g.meilleurs.map(({ e }) => ({
        moduleId: e.moduleId,
        id: e.id,
        titre: e.titre,
        detail: e.detail,
        exemple: e.exemple,
      })),
      meilleur: g.meilleurs[0].rang,
      ordre,
    });
  });
  groupes.sort((a, b) => a.meilleur - b.meilleur || a.ordre - b.ordre);
  return groupes.map(({ module, total, resultats }) => ({ module, total, resultats }));
}

function avant(r: number, e: Entree, autre: { rang: number; e: Entree }): boolean {
  return r < autre.rang || (r === autre.rang && e.titreNorme < autre.e.titreNorme);
}

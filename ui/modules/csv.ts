// CSV files of module records: what the application writes (for spreadsheets) and what it
// accepts back (its own files, or a spreadsheet's with "," or ";" and LF or CR LF).
import { aujourdhui } from '../core/dates';
import { maintenant } from '../core/horloge';
import { type DefinitionChamp, type DefinitionModule, nombreOperande, type Valeurs } from '../model/definitions';

export const TYPE_MIME_CSV = 'text/csv;charset=utf-8';

const BOM = '\uFEFF';
const SEPARATEUR = ';';
const FIN_DE_LIGNE = '\r\n';
const A_GUILLEMETER = /[;"\r\n]/;
const TYPES_NUMERIQUES = new Set(['entier', 'decimal', 'montant']);

/** "module1-01-12-2026.csv": module id and today's date. */
export function nomFichierCsv(def: DefinitionModule): string {
  return `${def.id}-${aujourdhui().replace(/\//g, '-')}.csv`;
}

/** One cell: numbers in plain form, missing values empty, quoted only when a spreadsheet needs it. */
function celluleCsv(valeur: unknown): string {
  const texte = valeur == null ? '' : String(valeur);
  return A_GUILLEMETER.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

const ligneCsv = (cellules: readonly unknown[]) => cellules.map(celluleCsv).join(SEPARATEUR);

/** The file's text: BOM, the labels, then one line per record with the module's own fields only. */
export function ecrireCsv(def: DefinitionModule, fiches: readonly Valeurs[]): string {
  const lignes = [
    ligneCsv(def.champs.map((c) => c.libelle)),
    ...fiches.map((fiche) => ligneCsv(def.champs.map((c) => fiche[c.cle]))),
  ];
  return BOM + lignes.join(FIN_DE_LIGNE);
}

/** Records of the text, split at line breaks outside quotes; blank records dropped. */
function decouperEnregistrements(texte: string): string[] {
  const enregistrements: string[] = [];
  let debut = 0;
  let entreGuillemets = false;
  for (let i = 0; i < texte.length; i++) {
    const c = texte[i];
    // A doubled quote toggles twice, so the state stays right without looking ahead.
    if (c === '"') entreGuillemets = !entreGuillemets;
    else if (c === '\n' && !entreGuillemets) {
      const fin = i > debut && texte[i - 1] === '\r' ? i - 1 : i;
      enregistrements.push(texte.slice(debut, fin));
      debut = i + 1;
    }
  }
  enregistrements.push(texte.slice(debut));
  return enregistrements.filter((e) => e.trim() !== '');
}

/** Values of one record; a quote opens a quoted part anywhere in a value. */
function lireValeurs(enregistrement: string, separateur: string): string[] {
  const valeurs: string[] = [];
  let courante = '';
  let entreGuillemets = false;
  for (let i = 0; i < enregistrement.length; i++) {
    const c = enregistrement[i];
    if (entreGuillemets) {
      if (c !== '"') courante += c;
      else if (enregistrement[i + 1] === '"') {
        courante += '"';
        i++;
      } else entreGuillemets = false;
    } else if (c === '"') entreGuillemets = true;
    else if (c === separateur) {
      valeurs.push(courante.trim());
      courante = '';
    } else courante += c;
  }
  valeurs.push(courante.trim());
  return valeurs;
}

/** The field a header names, by key or by label, whatever the letter case. */
function champDeLEntete(def: DefinitionModule, entete: string): DefinitionChamp | undefined {
  const nom = entete.toLowerCase();
  return def.champs.find((c) => c.cle.toLowerCase() === nom || c.libelle.toLowerCase() === nom);
}

/** A typed number: blanks (no-break ones included) removed, the first comma as decimal point; else 0. */
function lireNombreCsv(texte: string): number {
  return nombreOperande(texte.replace(/\s/g, '').replace(',', '.'));
}

const estVide = (valeur: unknown) => valeur == null || valeur === '';

/**
 * New records read from a CSV text, one per data line, with computed and automatic values
 * filled; none when the text holds no data line. Unmatched columns are ignored.
 */
export function lireCsv(def: DefinitionModule, texte: string): Valeurs[] {
  const enregistrements = decouperEnregistrements(texte.startsWith(BOM) ? texte.slice(BOM.length) : texte);
  if (enregistrements.length < 2) return [];
  const [entete, ...lignes] = enregistrements;
  const separateur = entete.includes(';') ? ';' : ',';
  const colonnes = lireValeurs(entete, separateur).map((nom) => champDeLEntete(def, nom));

  return lignes.map((ligne) => {
    const valeurs: Valeurs = { est_exemple: false };
    for (const [i, texteValeur] of lireValeurs(ligne, separateur).entries()) {
      const champ = colonnes[i];
      if (!champ) continue;
      valeurs[champ.cle] = TYPES_NUMERIQUES.has(champ.type) ? lireNombreCsv(texteValeur) : texteValeur;
    }
    for (const champ of def.champs) {
      if (champ.type === 'calcule' && champ.calcule) valeurs[champ.cle] = champ.calcule(valeurs);
      else if (champ.auto && estVide(valeurs[champ.cle])) valeurs[champ.cle] = champ.auto(maintenant());
    }
    return valeurs;
  });
}

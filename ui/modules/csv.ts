// CSV files of module records: what the application writes (for spreadsheets) and what it
// accepts back (its own files, or a spreadsheet's with "," or ";", LF or CR LF, in UTF-8,
// UTF-16 with BOM or Windows-1252).
import { isoVersDate, validerDate } from '../core/dates';
import { MONTANT_MAXIMUM } from '../core/formats';
import { maintenant } from '../core/horloge';
import { type DefinitionChamp, type DefinitionModule, jourDe, nombreOperande, type Valeurs } from '../model/definitions';

export const TYPE_MIME_CSV = 'text/csv;charset=utf-8';

export const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_PAS_TEXTE =
  "Ce fichier n'est pas un fichier texte CSV (image, document ou fichier abîmé ?). Rien n'a été importé.";

const BOM = '\uFEFF';
const SEPARATEUR = ';';
const FIN_DE_LIGNE = '\r\n';
const A_GUILLEMETER = /[;"\r\n]/;
// What a spreadsheet would read as the start of a formula.
const DEBUT_DE_FORMULE = /^[=+\-@\t\r]/;
const NOMBRE_SIMPLE = /^[+-]?(\d+\.?\d*|\.\d+)$/;
const TYPES_NUMERIQUES = new Set(['entier', 'decimal', 'montant']);
const TYPES_POSITIFS = new Set(['entier', 'montant']);

const deuxChiffres = (n: number) => String(n).padStart(2, '0');

/** "module1-01-12-2026-14-30-05.csv": module id, date and time, so that two exports of a day both stay. */
export function nomFichierCsv(def: DefinitionModule, instant: Date = maintenant()): string {
  const heure = [instant.getHours(), instant.getMinutes(), instant.getSeconds()].map(deuxChiffres).join('-');
  return `${def.id}-${jourDe(instant).replace(/\//g, '-')}-${heure}.csv`;
}

/** A number in plain digits: 1e23 is "100000000000000000000000", 1e-7 is "0.0000001". */
export function nombreEnClair(n: number): string {
  const texte = String(n);
  const m = /^(-?)(\d+)(?:\.(\d+))?e([+-]\d+)$/.exec(texte);
  if (!m) return texte;
  const [, signe, entier, fraction = '', exposant] = m;
  const chiffres = entier + fraction;
  const virgule = entier.length + Number(exposant);
  if (virgule >= chiffres.length) return signe + chiffres + '0'.repeat(virgule - chiffres.length);
  if (virgule <= 0) return `${signe}0.${'0'.repeat(-virgule)}${chiffres}`;
  return `${signe}${chiffres.slice(0, virgule)}.${chiffres.slice(virgule)}`;
}

const estNumerique = (champ: DefinitionChamp) => TYPES_NUMERIQUES.has(champ.type) || champ.type === 'calcule';

/**
 * One cell: numbers in plain digits, missing values empty, quoted only when a spreadsheet needs it.
 * A text a spreadsheet would run as a formula gets a leading apostrophe so that it shows as text;
 * a number in a numeric column ("-2500") is not text and stays as it is.
 */
function celluleCsv(valeur: unknown, champ?: DefinitionChamp): string {
  let texte = typeof valeur === 'number' ? nombreEnClair(valeur) : valeur == null ? '' : String(valeur);
  const nombre = typeof valeur === 'number' || (champ && estNumerique(champ) && NOMBRE_SIMPLE.test(texte));
  if (!nombre && DEBUT_DE_FORMULE.test(texte)) texte = `'${texte}`;
  return A_GUILLEMETER.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

/** The file's text: BOM, the labels, then one line per record with the module's own fields only. */
export function ecrireCsv(def: DefinitionModule, fiches: readonly Valeurs[]): string {
  const lignes = [
    def.champs.map((c) => celluleCsv(c.libelle)).join(SEPARATEUR),
    ...fiches.map((fiche) => def.champs.map((c) => celluleCsv(fiche[c.cle], c)).join(SEPARATEUR)),
  ];
  return BOM + lignes.join(FIN_DE_LIGNE);
}

// ------------------------------------------------------------------ reading

// Windows-1252 bytes 0x80 to 0x9F; the others are their own code points. Written out because
// some engines decode the label as Latin-1 (Node's TextDecoder does). Undefined bytes stay C1.
const WINDOWS_1252_80_9F =
  '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

function decoderWindows1252(octets: Uint8Array): string {
  let texte = '';
  for (const o of octets) texte += o >= 0x80 && o < 0xa0 ? WINDOWS_1252_80_9F[o - 0x80] : String.fromCharCode(o);
  return texte;
}

/**
 * The text of a file's bytes, or null when they are not text. A BOM names the encoding (UTF-8,
 * UTF-16 LE or BE); without one, bytes that are not valid UTF-8 are Windows-1252, what French
 * spreadsheets save. Control characters other than tab and line breaks mean a binary file.
 */
export function decoderCsv(octets: Uint8Array): string | null {
  let encodage = 'utf-8';
  if (octets[0] === 0xff && octets[1] === 0xfe) encodage = 'utf-16le';
  else if (octets[0] === 0xfe && octets[1] === 0xff) encodage = 'utf-16be';
  let texte: string;
  try {
    texte = new TextDecoder(encodage, { fatal: true }).decode(octets);
  } catch {
    if (encodage !== 'utf-8') return null;
    texte = decoderWindows1252(octets);
  }
  // C1 controls come from bytes Windows-1252 leaves undefined.
  return /[\0-\x08\x0e-\x1f\x7f-\x9f]/.test(texte) ? null : texte;
}

interface Enregistrement {
  texte: string;
  /** Line of the file where it starts, 1 for the first. */
  ligne: number;
}

/** Records of the text, split at line breaks outside quotes; blank records dropped. */
function decouperEnregistrements(texte: string): Enregistrement[] {
  const enregistrements: Enregistrement[] = [];
  let debut = 0;
  let ligne = 1;
  let ligneDebut = 1;
  let entreGuillemets = false;
  for (let i = 0; i < texte.length; i++) {
    const c = texte[i];
    // A doubled quote toggles twice, so the state stays right without looking ahead.
    if (c === '"') entreGuillemets = !entreGuillemets;
    else if (c === '\n') {
      ligne++;
      if (entreGuillemets) continue;
      const fin = i > debut && texte[i - 1] === '\r' ? i - 1 : i;
      enregistrements.push({ texte: texte.slice(debut, fin), ligne: ligneDebut });
      debut = i + 1;
      ligneDebut = ligne;
    }
  }
  enregistrements.push({ texte: texte.slice(debut), ligne: ligneDebut });
  return enregistrements.filter((e) => e.texte.trim() !== '');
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

const normaliserEntete = (texte: string) => texte.normalize('NFC').toLowerCase();

/** The field a header names, by key or by label, whatever the letter case. */
function champDeLEntete(def: DefinitionModule, entete: string): DefinitionChamp | undefined {
  const nom = normaliserEntete(entete);
  return def.champs.find((c) => normaliserEntete(c.cle) === nom || normaliserEntete(c.libelle) === nom);
}

/** A typed number: blanks (no-break ones included) removed, the first comma as decimal point; else 0. */
function lireNombreCsv(texte: string): number {
  return nombreOperande(texte.replace(/\s/g, '').replace(',', '.'));
}

/** A number the form would refuse: beyond what a double holds exactly, or a negative amount or count. */
function horsLimites(champ: DefinitionChamp, n: number): boolean {
  return Math.abs(n) > MONTANT_MAXIMUM || (n < 0 && TYPES_POSITIFS.has(champ.type));
}

/**
 * A date as the form stores it ("JJ/MM/AAAA") from that form, "J/M/AAAA" or "AAAA-MM-JJ", a time
 * after it ignored (spreadsheets write date cells so); null when it is not a real date.
 */
function lireDateCsv(texte: string): string | null {
  const courte = /^(\d{1,2})\/(\d{1,2})\/(\d{4})(?:[ T]\d{1,2}:\d{2}(?::\d{2})?)?$/.exec(texte);
  const candidate = courte
    ? `${courte[1].padStart(2, '0')}/${courte[2].padStart(2, '0')}/${courte[3]}`
    : isoVersDate(texte);
  return validerDate(candidate).valide ? candidate : null;
}

const estVide = (valeur: unknown) => valeur == null || valeur === '';

export interface LigneImportee {
  /** Line of the file the record comes from. */
  ligne: number;
  valeurs: Valeurs;
  /** A date cell held no real date and was kept as written. */
  dateAVerifier: boolean;
}

export type LectureCsv =
  | {
      ok: true;
      lignes: LigneImportee[];
      /** Lines left out: a number below zero or beyond MONTANT_MAXIMUM. */
      horsLimites: number[];
      /** The file's headers, each with the field it fills (undefined: the column is ignored). */
      colonnes: { entete: string; champ?: DefinitionChamp }[];
      /** Keys of the fields a kept line gives a non-empty cell. */
      remplis: Set<string>;
    }
  | { ok: false; message: string };

/**
 * New records read from a CSV text, one per data line, with computed and automatic values
 * filled. Refused with a message: no data line, or no header naming a field of the module.
 * Each line gets its own automatic codes (one millisecond apart from `debut`, so they differ
 * within 10,000 lines); automatic dates are the day of `debut`.
 */
export function lireCsv(def: DefinitionModule, texte: string, debut: Date = maintenant()): LectureCsv {
  const enregistrements = decouperEnregistrements(texte.startsWith(BOM) ? texte.slice(BOM.length) : texte);
  if (enregistrements.length < 2) return { ok: false, message: MESSAGE_CSV_VIDE };
  const [entete, ...donnees] = enregistrements;
  const separateur = entete.texte.includes(';') ? ';' : ',';
  const entetes = lireValeurs(entete.texte, separateur);
  const colonnes = entetes.map((nom) => champDeLEntete(def, nom));
  if (!colonnes.some(Boolean)) {
    return {
      ok: false,
      message:
        'Aucune colonne de ce fichier ne correspond à un champ du module (en-têtes attendus, par ex. ' +
        `« ${def.champs[0].libelle} » ou « ${def.champs[0].cle} »). Rien n'a été importé.`,
    };
  }

  const lignes: LigneImportee[] = [];
  const refusees: number[] = [];
  const remplis = new Set<string>();
  for (const { texte: enregistrement, ligne } of donnees) {
    const cellules = lireValeurs(enregistrement, separateur);
    // A spreadsheet's trailing ";;;;" lines hold nothing.
    if (cellules.every((c) => c === '')) continue;
    const valeurs: Valeurs = { est_exemple: false };
    let dateAVerifier = false;
    let refusee = false;
    for (const [i, brute] of cellules.entries()) {
      const champ = colonnes[i];
      if (!champ) continue;
      // The apostrophe the export puts before a formula-like text.
      const cellule = /^'[=+\-@\t\r]/.test(brute) ? brute.slice(1) : brute;
      if (TYPES_NUMERIQUES.has(champ.type)) {
        const n = lireNombreCsv(cellule);
        refusee ||= horsLimites(champ, n);
        valeurs[champ.cle] = n;
      } else if (champ.type === 'date' && cellule !== '') {
        const date = lireDateCsv(cellule);
        dateAVerifier ||= date === null;
        valeurs[champ.cle] = date ?? cellule;
      } else valeurs[champ.cle] = cellule;
    }
    if (refusee) {
      refusees.push(ligne);
      continue;
    }
    cellules.forEach((c, i) => {
      const champ = colonnes[i];
      if (champ && c !== '') remplis.add(champ.cle);
    });
    const instantCode = new Date(debut.getTime() + lignes.length);
    for (const champ of def.champs) {
      if (champ.type === 'calcule' && champ.calcule) valeurs[champ.cle] = champ.calcule(valeurs);
      else if (champ.auto && estVide(valeurs[champ.cle])) {
        valeurs[champ.cle] = champ.auto(champ.type === 'date' ? debut : instantCode);
      }
    }
    lignes.push({ ligne, valeurs, dateAVerifier });
  }
  if (lignes.length === 0 && refusees.length === 0) return { ok: false, message: MESSAGE_CSV_VIDE };
  const colonnesLues = entetes.map((nom, i) => ({ entete: nom, champ: colonnes[i] }));
  return { ok: true, lignes, horsLimites: refusees, colonnes: colonnesLues, remplis };
}

// ------------------------------------------------------------------ preview

/** What an import would do, shown before anything is written. */
export interface ApercuImport {
  /** Headers the import uses, each with the label of the field it fills. */
  reconnues: { entete: string; libelle: string }[];
  /** Headers of no field of the module: their cells are left out. */
  ignorees: string[];
  /** Labels of the module's required fields the file leaves empty (automatic and computed ones excepted). */
  manquants: string[];
  /** Records the import would create. */
  nombre: number;
  /** The first three records as they would be stored. */
  premieres: Valeurs[];
  /** Why the file is refused, or null when it may be imported. */
  refus: string | null;
}

const PREMIERES_LIGNES = 3;

/**
 * The preview of a read file. A file that fills none of the module's required fields but the ones it
 * fills itself (automatic codes and dates) is refused: every line would be an empty record. A link to
 * a project does not count, since the files of every other module carry that column too.
 */
export function apercuImport(def: DefinitionModule, lecture: Extract<LectureCsv, { ok: true }>): ApercuImport {
  const reconnues: ApercuImport['reconnues'] = [];
  const ignorees: string[] = [];
  const vues = new Set<string>();
  for (const { entete, champ } of lecture.colonnes) {
    if (!champ) {
      if (entete !== '') ignorees.push(entete);
    } else if (!vues.has(champ.cle)) {
      vues.add(champ.cle);
      reconnues.push({ entete, libelle: champ.libelle });
    }
  }
  const aRemplir = def.champs.filter((c) => c.obligatoire && !c.auto && c.type !== 'calcule');
  const manquants = aRemplir.filter((c) => !lecture.remplis.has(c.cle)).map((c) => c.libelle);
  const utile = aRemplir.some((c) => c.type !== 'reference' && lecture.remplis.has(c.cle));
  return {
    reconnues,
    ignorees,
    manquants,
    nombre: lecture.lignes.length,
    premieres: lecture.lignes.slice(0, PREMIERES_LIGNES).map((l) => l.valeurs),
    refus: utile
      ? null
      : `Import refusé : ce fichier ne remplit aucun champ obligatoire du module (${manquants.join(', ')}). ` +
        "Rien n'a été importé.",
  };
}

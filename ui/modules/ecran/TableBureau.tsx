// Wide windows: selectable rows, the first six list columns sortable, "Ouvrir" and "Modifier" per row.
// Long texts wrap inside their column, clipped after two lines with the whole text on hover; dates,
// amounts and codes stay whole on one line, in columns as wide as their longest drawn value. When the
// box is narrower than that, the table scrolls sideways inside it and the actions column stays in view.
import { memo } from 'preact/compat';
import { useMemo } from 'preact/hooks';
import type { FicheModule } from '../../core/fiches';
import type { DefinitionChamp, DefinitionModule } from '../../model/definitions';
import {
  type CibleAlignement,
  LIGNE_ENTETE,
  paddingCss,
  type Portee,
  type ReglagesAlignementTableau,
  resoudreAlignement,
} from '../../documents';
import { LONGUEUR_ENTIERE_MAX, largeurColonneEntiere, libelleEnregistrement, type SensTri, valeurEntiere } from '../liste';
import { BadgeExemple } from '../../core/BadgeExemple';
import { BadgeStatut, texteValeur } from './Valeur';

export interface PropsTableBureau {
  definition: DefinitionModule;
  fiches: readonly FicheModule[];
  /** Rows drawn; selection and totals still cover every listed record. */
  limite?: number;
  selection: ReadonlySet<string>;
  devise: string;
  peutEcrire: boolean;
  colonneTri: string | null;
  sensTri: SensTri;
  /** Record whose row is highlighted for a moment (just saved). */
  enEvidence?: string | null;
  onTri: (cle: string) => void;
  onSelection: (ids: Set<string>) => void;
  onOuvrir: (fiche: FicheModule) => void;
  onModifier: (fiche: FicheModule) => void;
  /** The module's alignment settings: every cell takes its resolved placement. */
  reglages: ReglagesAlignementTableau;
  /** In alignment mode a click targets a cell or a column instead of sorting. */
  modeAlignement: boolean;
  cible: CibleAlignement | null;
  /** Targets a header cell (column scope) or a body cell (cell scope) and switches the mode on. */
  onCibler: (cible: CibleAlignement, portee: Portee) => void;
}

interface ColonneBureau {
  champ: DefinitionChamp | undefined;
  cle: string;
  /** Values kept on one line. */
  entiere: boolean;
}

// Room a column needs besides its text: the cell's padding, and the badge's for statuses.
const MARGE_COLONNE_REM = 1.2;
const MARGE_BADGE_REM = 1.1;
// Width below which a column of free text is not squeezed (the table scrolls instead).
const COLONNE_TEXTE_MIN_REM = 5;

/** Widths of the columns of whole values (null for free text) and the table's least width, as CSS. */
function mesuresColonnes(colonnes: readonly ColonneBureau[], fiches: readonly FicheModule[], devise: string, peutEcrire: boolean) {
  let ch = 0;
  let rem = 2.5 + (peutEcrire ? 10.5 : 5.5); // selection and actions columns
  const largeurs = colonnes.map((c) => {
    if (!c.champ || !c.entiere) {
      rem += COLONNE_TEXTE_MIN_REM;
      return null;
    }
    const champ = c.champ;
    const n = largeurColonneEntiere(
      fiches.map((f) => texteValeur(champ, f, devise)),
      champ.libelle,
    );
    const marge = MARGE_COLONNE_REM + (champ.type === 'statut' ? MARGE_BADGE_REM : 0);
    ch += n;
    rem += marge;
    return `calc(${n}ch + ${marge}rem)`;
  });
  return { largeurs, largeurMin: `calc(${ch}ch + ${rem}rem)` };
}

// Inline style of a cell, as one text: the engine parses it once instead of setting three properties.
function styleCellule(reglages: ReglagesAlignementTableau, ligne: string, c: ColonneBureau): string {
  const a = resoudreAlignement(reglages, ligne, c.cle, c.champ?.type ?? 'texte');
  return `text-align:${a.h};vertical-align:${a.v};padding:${paddingCss(a.pad)}`;
}

/**
 * The record and body cell an event inside the table came from, or null (header, outside a cell).
 * Rows are drawn in list order below the one header row, so a row's index gives its record.
 */
function celluleDe(evenement: Event, fiches: readonly FicheModule[]) {
  const cellule = (evenement.target as Element).closest('td');
  const ligne = cellule?.parentElement;
  if (!cellule || !(ligne instanceof HTMLTableRowElement) || ligne.parentElement?.tagName !== 'TBODY') return null;
  const fiche = fiches[ligne.rowIndex - 1];
  return fiche ? { fiche, cellule } : null;
}

// Rows go into bodies of 100: the engine lays out a body that did not change from its cache, so
// drawing more rows costs the same however many are already drawn.
const TRANCHE = 100;
function tranches<T>(elements: readonly T[]): T[][] {
  const resultat: T[][] = [];
  for (let i = 0; i < elements.length; i += TRANCHE) resultat.push(elements.slice(i, i + TRANCHE));
  return resultat;
}

export function TableBureau(p: PropsTableBureau) {
  const def = p.definition;
  const colonnes = useMemo<ColonneBureau[]>(
    () =>
      def.colonnes.slice(0, 6).map((cle) => {
        const champ = def.champs.find((c) => c.cle === cle);
        return { cle, champ, entiere: champ !== undefined && valeurEntiere(champ) };
      }),
    [def],
  );
  const dessinees = p.fiches.slice(0, p.limite);
  const mesures = useMemo(
    () => mesuresColonnes(colonnes, dessinees, p.devise, p.peutEcrire),
    [colonnes, p.fiches, p.limite, p.devise, p.peutEcrire],
  );
  // One listener of each kind for the whole table instead of some fifteen per row: the handlers find
  // the record from the row, so rows carry no callbacks and never need redrawing for them.
  function ciblerCellule(fiche: FicheModule, cellule: HTMLTableCellElement) {
    // Value cells sit between the selection cell and the actions cell.
    const colonne = colonnes[cellule.cellIndex - 1];
    if (colonne) p.onCibler({ ligne: fiche.id, colonne: colonne.cle }, 'cellule');
  }
  function surChangement(e: Event) {
    const trouvee = celluleDe(e, p.fiches);
    if (!trouvee || trouvee.cellule.cellIndex !== 0) return;
    const suivante = new Set(p.selection);
    if (!suivante.delete(trouvee.fiche.id)) suivante.add(trouvee.fiche.id);
    p.onSelection(suivante);
  }
  function surClic(e: MouseEvent) {
    const trouvee = celluleDe(e, p.fiches);
    if (!trouvee) return;
    const action = (e.target as Element).closest('button')?.dataset.action;
    if (action === 'ouvrir') p.onOuvrir(trouvee.fiche);
    else if (action === 'modifier') p.onModifier(trouvee.fiche);
    // A single click targets a value cell only in alignment mode; a double click always does.
    else if (p.modeAlignement) ciblerCellule(trouvee.fiche, trouvee.cellule);
  }
  function surDoubleClic(e: MouseEvent) {
    const trouvee = celluleDe(e, p.fiches);
    if (trouvee) ciblerCellule(trouvee.fiche, trouvee.cellule);
  }
  const toutes = p.fiches.length > 0 && p.fiches.every((f) => p.selection.has(f.id));
  return (
    <div class="mirelo-table-defilante">
      <table
        class="mirelo-table mirelo-table-module mirelo-table-bureau"
        data-testid="table-module"
        onChange={surChangement}
        onClick={surClic}
        onDblClick={surDoubleClic}
        style={{ minWidth: mesures.largeurMin }}
      >
        <caption class="mirelo-invisible">{def.nom}</caption>
        <colgroup>
          <col class="mirelo-col-selection" />
          {mesures.largeurs.map((largeur, i) => (
            <col key={i} style={largeur ? { width: largeur } : undefined} />
          ))}
          <col class={p.peutEcrire ? 'mirelo-col-actions' : 'mirelo-col-actions mirelo-col-actions-lecture'} />
        </colgroup>
        <thead>
          <tr>
            <th scope="col" class="mirelo-col-selection">
              <input
                type="checkbox"
                aria-label="Tout sélectionner"
                checked={toutes}
                disabled={p.fiches.length === 0}
                onChange={() => p.onSelection(toutes ? new Set() : new Set(p.fiches.map((f) => f.id)))}
              />
            </th>
            {colonnes.map((colonne, i) => {
              const { champ } = colonne;
              if (!champ) return <th scope="col" key={i} />;
              const trie = p.colonneTri === champ.cle;
              const cibleeEntete = p.cible?.ligne === LIGNE_ENTETE && p.cible.colonne === champ.cle;
              const ciblerColonne = () => p.onCibler({ ligne: LIGNE_ENTETE, colonne: champ.cle }, 'colonne');
              return (
                <th
                  scope="col"
                  key={champ.cle}
                  style={styleCellule(p.reglages, LIGNE_ENTETE, colonne)}
                  class={cibleeEntete && p.modeAlignement ? 'mirelo-cible-alignement' : undefined}
                  aria-sort={trie ? (p.sensTri === 'asc' ? 'ascending' : 'descending') : undefined}
                  onDblClick={ciblerColonne}
                >
                  <button
                    type="button"
                    class="mirelo-tri"
                    title={p.modeAlignement ? 'Cliquer pour aligner cette colonne' : 'Cliquer pour trier (double-clic pour aligner)'}
                    data-testid={`tri-${champ.cle}`}
                    onClick={() => (p.modeAlignement ? ciblerColonne() : p.onTri(champ.cle))}
                  >
                    {champ.libelle}
                    {trie && ' '}
                    {trie && <span class="mirelo-cellule-entiere">{p.sensTri === 'asc' ? '[A-Z]' : '[Z-A]'}</span>}
                  </button>
                </th>
              );
            })}
            <th scope="col" class="mirelo-cellule-actions">
              Actions
            </th>
          </tr>
        </thead>
        {tranches(dessinees).map((tranche, n) => (
          <tbody key={n}>
            {tranche.map((fiche) => (
              <LigneBureau
                key={fiche.id}
                fiche={fiche}
                colonnes={colonnes}
                selectionnee={p.selection.has(fiche.id)}
                enEvidence={p.enEvidence === fiche.id}
                devise={p.devise}
                peutEcrire={p.peutEcrire}
                reglages={p.reglages}
                colonneCiblee={p.modeAlignement && p.cible?.ligne === fiche.id ? p.cible.colonne : null}
              />
            ))}
          </tbody>
        ))}
      </table>
    </div>
  );
}

interface PropsLigne {
  fiche: FicheModule;
  colonnes: readonly ColonneBureau[];
  selectionnee: boolean;
  enEvidence: boolean;
  devise: string;
  peutEcrire: boolean;
  reglages: ReglagesAlignementTableau;
  /** Column of this row's targeted cell in alignment mode. */
  colonneCiblee: string | null;
}

// Redrawn only when one of its properties changes (shallow comparison).
const LigneBureau = memo(function LigneBureau({
  fiche,
  colonnes,
  selectionnee,
  enEvidence,
  devise,
  peutEcrire,
  reglages,
  colonneCiblee,
}: PropsLigne) {
  return (
    <tr
      data-testid={`ligne-${fiche.id}`}
      aria-selected={selectionnee}
      class={enEvidence ? 'mirelo-ligne-evidence' : undefined}
    >
      <td class="mirelo-col-selection">
        <input
          type="checkbox"
          aria-label={`Sélectionner ${libelleEnregistrement(fiche)}`}
          checked={selectionnee}
        />
      </td>
      {colonnes.map((colonne, i) => (
        <td
          key={colonne.cle}
          style={styleCellule(reglages, fiche.id, colonne)}
          class={colonneCiblee === colonne.cle ? 'mirelo-cible-alignement' : undefined}
          data-testid={`cellule-${fiche.id}-${colonne.cle}`}
        >
          {contenuCellule(colonne, fiche, devise, i === 0 && fiche.est_exemple === true)}
        </td>
      ))}
      <td class="mirelo-cellule-actions">
        <button
          type="button"
          class="mirelo-bouton mirelo-bouton-petit"
          data-testid={`bouton-ouvrir-${fiche.id}`}
          data-action="ouvrir"
        >
          Ouvrir
        </button>
        {peutEcrire && (
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-petit"
            data-testid={`bouton-modifier-${fiche.id}`}
            data-action="modifier"
          >
            Modifier
          </button>
        )}
      </td>
    </tr>
  );
});

// A plain function rather than a component, and so are the badges here: an instance per cell would
// cost more than the cell itself, thousands of times per step of rows.
function contenuCellule(colonne: ColonneBureau, fiche: FicheModule, devise: string, exemple: boolean) {
  const { champ } = colonne;
  if (champ?.type === 'statut') {
    const statut = fiche[champ.cle];
    const badge = statut != null && statut !== '' ? BadgeStatut({ statut }) : null;
    return exemple ? [BadgeExemple({}), badge] : badge;
  }
  const texte = texteValeur(champ, fiche, devise);
  if (colonne.entiere && texte.length <= LONGUEUR_ENTIERE_MAX) {
    return (
      <span class="mirelo-cellule-entiere">
        {exemple && BadgeExemple({})}
        {texte}
      </span>
    );
  }
  return (
    <span
      class={exemple ? 'mirelo-cellule-texte mirelo-cellule-exemple' : 'mirelo-cellule-texte'}
      title={texte || undefined}
    >
      {exemple && BadgeExemple({})}
      {texte}
    </span>
  );
}

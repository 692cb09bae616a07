// Wide windows: selectable rows, the first six list columns sortable, "Ouvrir" and "Modifier" per row.
// The table never grows wider than its box: long texts wrap inside their column, clipped after two
// lines with the whole text on hover, and the actions column stays at the right edge.
import { memo } from 'preact/compat';
import { useMemo, useRef } from 'preact/hooks';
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
import { libelleEnregistrement, type SensTri } from '../liste';
import { BadgeExemple, BadgeStatut, texteValeur } from './Valeur';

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
}

interface ActionsLigne {
  basculer: (id: string) => void;
  ouvrir: (fiche: FicheModule) => void;
  modifier: (fiche: FicheModule) => void;
  cibler: (ligne: string, colonne: string, double: boolean) => void;
}

function styleCellule(reglages: ReglagesAlignementTableau, ligne: string, c: ColonneBureau) {
  const a = resoudreAlignement(reglages, ligne, c.cle, c.champ?.type ?? 'texte');
  return { textAlign: a.h, verticalAlign: a.v, padding: paddingCss(a.pad) };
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
      def.colonnes.slice(0, 6).map((cle) => ({ cle, champ: def.champs.find((c) => c.cle === cle) })),
    [def],
  );
  // Rows get callbacks that never change, reading the latest properties, so that drawing more rows,
  // ticking one box or sorting the headers leaves the rows already drawn alone.
  const courantes = useRef(p);
  courantes.current = p;
  const actions = useMemo<ActionsLigne>(
    () => ({
      basculer: (id) => {
        const suivante = new Set(courantes.current.selection);
        if (!suivante.delete(id)) suivante.add(id);
        courantes.current.onSelection(suivante);
      },
      ouvrir: (fiche) => courantes.current.onOuvrir(fiche),
      modifier: (fiche) => courantes.current.onModifier(fiche),
      // A body cell: a double click always targets it, a single click only in alignment mode.
      cibler: (ligne, colonne, double) => {
        if (double || courantes.current.modeAlignement) courantes.current.onCibler({ ligne, colonne }, 'cellule');
      },
    }),
    [],
  );
  const toutes = p.fiches.length > 0 && p.fiches.every((f) => p.selection.has(f.id));
  return (
    <div class="mirelo-table-defilante">
      <table class="mirelo-table mirelo-table-module mirelo-table-bureau" data-testid="table-module">
        <caption class="mirelo-invisible">{def.nom}</caption>
        <colgroup>
          <col class="mirelo-col-selection" />
          {colonnes.map((_, i) => (
            <col key={i} />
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
                    {trie ? (p.sensTri === 'asc' ? ' [A-Z]' : ' [Z-A]') : ''}
                  </button>
                </th>
              );
            })}
            <th scope="col" class="mirelo-cellule-actions">
              Actions
            </th>
          </tr>
        </thead>
        {tranches(p.fiches.slice(0, p.limite)).map((tranche, n) => (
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
                actions={actions}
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
  actions: ActionsLigne;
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
  actions,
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
          onChange={() => actions.basculer(fiche.id)}
        />
      </td>
      {colonnes.map((colonne, i) => (
        <td
          key={colonne.cle}
          style={styleCellule(reglages, fiche.id, colonne)}
          class={colonneCiblee === colonne.cle ? 'mirelo-cible-alignement' : undefined}
          data-testid={`cellule-${fiche.id}-${colonne.cle}`}
          onClick={() => actions.cibler(fiche.id, colonne.cle, false)}
          onDblClick={() => actions.cibler(fiche.id, colonne.cle, true)}
        >
          <Cellule champ={colonne.champ} fiche={fiche} devise={devise} exemple={i === 0 && fiche.est_exemple === true} />
        </td>
      ))}
      <td class="mirelo-cellule-actions">
        <button
          type="button"
          class="mirelo-bouton mirelo-bouton-petit"
          data-testid={`bouton-ouvrir-${fiche.id}`}
          onClick={() => actions.ouvrir(fiche)}
        >
          Ouvrir
        </button>
        {peutEcrire && (
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-petit"
            data-testid={`bouton-modifier-${fiche.id}`}
            onClick={() => actions.modifier(fiche)}
          >
            Modifier
          </button>
        )}
      </td>
    </tr>
  );
});

function Cellule({
  champ,
  fiche,
  devise,
  exemple,
}: {
  champ: DefinitionChamp | undefined;
  fiche: FicheModule;
  devise: string;
  exemple: boolean;
}) {
  if (champ?.type === 'statut') {
    const statut = fiche[champ.cle];
    return (
      <>
        {exemple && <BadgeExemple />}
        {statut != null && statut !== '' && <BadgeStatut statut={statut} />}
      </>
    );
  }
  const texte = texteValeur(champ, fiche, devise);
  return (
    <span
      class={exemple ? 'mirelo-cellule-texte mirelo-cellule-exemple' : 'mirelo-cellule-texte'}
      title={texte || undefined}
    >
      {exemple && <BadgeExemple />}
      {texte}
    </span>
  );
}

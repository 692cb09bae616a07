// Wide windows: selectable rows, the first six list columns sortable, "Ouvrir" and "Modifier" per row.
import type { FicheModule } from '../../core/fiches';
import type { DefinitionModule } from '../../model/definitions';
import { libelleEnregistrement, type SensTri } from '../liste';
import { BadgeExemple, Valeur } from './Valeur';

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
  onTri: (cle: string) => void;
  onSelection: (ids: Set<string>) => void;
  onOuvrir: (fiche: FicheModule) => void;
  onModifier: (fiche: FicheModule) => void;
}

export function TableBureau(p: PropsTableBureau) {
  const def = p.definition;
  const colonnes = def.colonnes.slice(0, 6).map((cle) => def.champs.find((c) => c.cle === cle));
  const toutes = p.fiches.length > 0 && p.fiches.every((f) => p.selection.has(f.id));
  const basculer = (fiche: FicheModule) => {
    const suivante = new Set(p.selection);
    if (suivante.has(fiche.id)) suivante.delete(fiche.id);
    else suivante.add(fiche.id);
    p.onSelection(suivante);
  };
  return (
    <div class="mirelo-table-defilante">
      <table class="mirelo-table mirelo-table-module" data-testid="table-module">
        <caption class="mirelo-invisible">{def.nom}</caption>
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
            {colonnes.map((champ, i) => {
              if (!champ) return <th scope="col" key={i} />;
              const trie = p.colonneTri === champ.cle;
              return (
                <th
                  scope="col"
                  key={champ.cle}
                  aria-sort={trie ? (p.sensTri === 'asc' ? 'ascending' : 'descending') : undefined}
                >
                  <button
                    type="button"
                    class="mirelo-tri"
                    title="Cliquer pour trier"
                    data-testid={`tri-${champ.cle}`}
                    onClick={() => p.onTri(champ.cle)}
                  >
                    {champ.libelle}
                    {trie ? (p.sensTri === 'asc' ? ' [A-Z]' : ' [Z-A]') : ''}
                  </button>
                </th>
              );
            })}
            <th scope="col">Actions</th>
          </tr>
        </thead>
        <tbody>
          {p.fiches.slice(0, p.limite).map((fiche) => {
            const libelle = libelleEnregistrement(fiche);
            return (
              <tr key={fiche.id} data-testid={`ligne-${fiche.id}`} aria-selected={p.selection.has(fiche.id)}>
                <td class="mirelo-col-selection">
                  <input
                    type="checkbox"
                    aria-label={`Sélectionner ${libelle}`}
                    checked={p.selection.has(fiche.id)}
                    onChange={() => basculer(fiche)}
                  />
                </td>
                {colonnes.map((champ, i) => (
                  <td key={champ?.cle ?? i}>
                    {i === 0 && fiche.est_exemple === true && <BadgeExemple />}
                    <Valeur champ={champ} fiche={fiche} devise={p.devise} />
                  </td>
                ))}
                <td class="mirelo-cellule-actions">
                  <button
                    type="button"
                    class="mirelo-bouton mirelo-bouton-petit"
                    data-testid={`bouton-ouvrir-${fiche.id}`}
                    onClick={() => p.onOuvrir(fiche)}
                  >
                    Ouvrir
                  </button>
                  {p.peutEcrire && (
                    <button
                      type="button"
                      class="mirelo-bouton mirelo-bouton-petit"
                      data-testid={`bouton-modifier-${fiche.id}`}
                      onClick={() => p.onModifier(fiche)}
                    >
                      Modifier
                    </button>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

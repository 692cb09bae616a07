// Phone layout: at most three columns, a tap opens the sheet, "⋮" opens the row's action sheet,
// and a totals row under the money columns. Dates, amounts and codes stay on one line: a table
// wider than the screen scrolls inside its box, with "⋮" kept at its right edge.
import { useRef, useState } from 'preact/hooks';
import { usePiegeFocus } from '../../core/Modale';
import type { FicheModule } from '../../core/fiches';
import type { DefinitionModule } from '../../model/definitions';
import { formaterMontant } from '../../core/formats';
import {
  colonnesTelephone,
  LONGUEUR_ENTIERE_MAX,
  libelleEnregistrement,
  type SensTri,
  totalColonne,
  valeurEntiere,
} from '../liste';
import { BadgeExemple } from '../../core/BadgeExemple';
import { texteValeur, Valeur } from './Valeur';

export interface PropsTableTelephone {
  definition: DefinitionModule;
  fiches: readonly FicheModule[];
  /** Rows drawn; selection and totals still cover every listed record. */
  limite?: number;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  colonneTri: string | null;
  sensTri: SensTri;
  onTri: (cle: string) => void;
  onOuvrir: (fiche: FicheModule) => void;
  onModifier: (fiche: FicheModule) => void;
  onSupprimer: (fiche: FicheModule) => void;
  onApercu: (fiche: FicheModule) => void;
  onImprimer: (fiche: FicheModule) => void;
}

export function TableTelephone(p: PropsTableTelephone) {
  const [menu, setMenu] = useState<FicheModule | null>(null);
  const def = p.definition;
  const colonnes = colonnesTelephone(def).map((c) => {
    const champ = def.champs.find((ch) => ch.cle === c.cle);
    return { ...c, champ, entiere: champ !== undefined && valeurEntiere(champ) };
  });
  const avecTotaux = p.fiches.length > 0 && colonnes.some((c) => c.estMontant);
  const action = (faire: (f: FicheModule) => void) => () => {
    const fiche = menu;
    setMenu(null);
    if (fiche) faire(fiche);
  };
  return (
    <div class="mirelo-table-defilante">
      <table class="mirelo-table mirelo-table-module mirelo-table-telephone" data-testid="table-module">
        <caption class="mirelo-invisible">{def.nom}</caption>
        <thead>
          <tr>
            {colonnes.map((c) => {
              const trie = p.colonneTri === c.cle;
              return (
                <th
                  scope="col"
                  key={c.cle}
                  class={`mirelo-align-${c.alignement}`}
                  aria-sort={trie ? (p.sensTri === 'asc' ? 'ascending' : 'descending') : undefined}
                >
                  <button type="button" class="mirelo-tri" data-testid={`tri-${c.cle}`} onClick={() => p.onTri(c.cle)}>
                    {c.libelleCourt}
                    {trie ? (p.sensTri === 'asc' ? ' ▲' : ' ▼') : ''}
                  </button>
                </th>
              );
            })}
            <th scope="col" class="mirelo-cellule-actions">
              <span class="mirelo-invisible">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {p.fiches.slice(0, p.limite).map((fiche) => (
            <tr key={fiche.id} data-testid={`ligne-${fiche.id}`}>
              {colonnes.map((c, i) => (
                <td key={c.cle} class={`mirelo-align-${c.alignement} mirelo-cellule-tactile`} onClick={() => p.onOuvrir(fiche)}>
                  {i === 0 && fiche.est_exemple === true && <BadgeExemple court />}
                  {c.entiere && texteValeur(c.champ, fiche, p.devise).length <= LONGUEUR_ENTIERE_MAX ? (
                    <span class="mirelo-cellule-entiere">
                      <Valeur champ={c.champ} fiche={fiche} devise={p.devise} />
                    </span>
                  ) : (
                    <Valeur champ={c.champ} fiche={fiche} devise={p.devise} />
                  )}
                </td>
              ))}
              <td class="mirelo-cellule-actions">
                <button
                  type="button"
                  class="mirelo-bouton-icone"
                  aria-label={`Actions pour ${libelleEnregistrement(fiche)}`}
                  data-testid={`bouton-actions-${fiche.id}`}
                  onClick={() => setMenu(fiche)}
                >
                  ⋮
                </button>
              </td>
            </tr>
          ))}
        </tbody>
        {avecTotaux && (
          <tfoot>
            <tr data-testid="ligne-totaux">
              {colonnes.map((c, i) => (
                <td key={c.cle} class={`mirelo-align-${c.alignement} mirelo-cellule-entiere`}>
                  {i === 0
                    ? `Total (${p.fiches.length})`
                    : c.estMontant
                      ? formaterMontant(totalColonne(p.fiches, c.cle), p.devise)
                      : ''}
                </td>
              ))}
              <td class="mirelo-cellule-actions" />
            </tr>
          </tfoot>
        )}
      </table>
      {menu && (
        <FeuilleActions
          libelle={libelleEnregistrement(menu)}
          peutEcrire={p.peutEcrire}
          peutSupprimer={p.peutSupprimer}
          onFermer={() => setMenu(null)}
          onOuvrir={action(p.onOuvrir)}
          onModifier={action(p.onModifier)}
          onSupprimer={action(p.onSupprimer)}
          onApercu={action(p.onApercu)}
          onImprimer={action(p.onImprimer)}
        />
      )}
    </div>
  );
}

/** The row's action sheet: a modal dialog at the bottom of the screen, closed by a tap outside it. */
function FeuilleActions(p: {
  libelle: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onFermer: () => void;
  onOuvrir: () => void;
  onModifier: () => void;
  onSupprimer: () => void;
  onApercu: () => void;
  onImprimer: () => void;
}) {
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, p.onFermer);
  return (
    <div class="mirelo-voile mirelo-voile-bas" onClick={p.onFermer}>
      <div
        ref={boite}
        class="mirelo-modale mirelo-feuille-actions"
        role="dialog"
        aria-modal="true"
        aria-labelledby="titre-feuille-actions"
        data-testid="feuille-actions"
        onClick={(e) => e.stopPropagation()}
      >
        <div class="mirelo-feuille-barre">
          <button type="button" class="mirelo-bouton-icone" onClick={p.onFermer}>
            Retour
          </button>
          <h2 id="titre-feuille-actions">{p.libelle}</h2>
          <button type="button" class="mirelo-bouton-icone" onClick={p.onFermer}>
            Fermer
          </button>
        </div>
        <button type="button" class="mirelo-menu-item" data-focus-initial onClick={p.onOuvrir}>
          Ouvrir la fiche détaillée
        </button>
        {p.peutEcrire && (
          <button type="button" class="mirelo-menu-item" onClick={p.onModifier}>
            Modifier l'enregistrement
          </button>
        )}
        <button type="button" class="mirelo-menu-item" onClick={p.onApercu}>
          Consulter / PDF A4 interne
        </button>
        <button type="button" class="mirelo-menu-item" onClick={p.onImprimer}>
          Imprimer A4
        </button>
        {p.peutSupprimer && (
          <button type="button" class="mirelo-menu-item mirelo-texte-danger" onClick={p.onSupprimer}>
            Supprimer
          </button>
        )}
      </div>
    </div>
  );
}

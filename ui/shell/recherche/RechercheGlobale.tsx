// The search across modules (Ctrl+K or the header's field): the records are read and indexed when
// the dialog opens, and the index is kept until the records may have changed (reading tens of
// thousands of records takes seconds); each key then ranks them again. Arrows move through the
// results, Enter or a click opens the record's sheet.
import './recherche.css';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { BadgeExemple } from '../../core/BadgeExemple';
import { lireToutEnsemble } from '../../core/base';
import { Modale } from '../../core/Modale';
import { chercherPartout, type IndexRecherche, indexerRecherche } from '../../core/rechercheGlobale';
import { MODULES, type Valeurs } from '../../model/definitions';
import type { TablesLues } from '../accueil/lectureAFaire';

async function indexer(formation: boolean, tablesExternes?: TablesLues): Promise<IndexRecherche> {
  if (tablesExternes && !formation) return indexerRecherche(MODULES, tablesExternes, formation, true);
  const tables = MODULES.map((m) => m.table);
  const lues = (await lireToutEnsemble(tables)) as Valeurs[][];
  return indexerRecherche(MODULES, Object.fromEntries(tables.map((t, i) => [t, lues[i]])), formation);
}

// The last index and what it was built from.
let dernier: { cle: readonly unknown[]; index: Promise<IndexRecherche> } | null = null;

function indexCourant(version: unknown, formation: boolean, tablesExternes?: TablesLues): Promise<IndexRecherche> {
  const cle = [version, formation, tablesExternes];
  if (!dernier || dernier.cle.some((v, i) => v !== cle[i])) {
    const index = indexer(formation, tablesExternes);
    dernier = { cle, index };
    // A failed read is tried again at the next opening.
    index.catch(() => {
      if (dernier?.index === index) dernier = null;
    });
  }
  return dernier.index;
}

const ID_LISTE = 'recherche-globale-resultats';
const idOption = (moduleId: string, id: string) => `recherche-globale-${moduleId}-${id}`;

export function RechercheGlobale(p: {
  /** Text typed in the header's field before the dialog opened. */
  initiale: string;
  formation: boolean;
  /** Changes whenever records may have changed: the index is built again. */
  version: unknown;
  /** Collaborator mode: the copy of the owner's stores. */
  tablesExternes?: TablesLues;
  onOuvrir: (moduleId: string, id: string) => void;
  onFermer: () => void;
}) {
  const [requete, setRequete] = useState(p.initiale);
  const [index, setIndex] = useState<IndexRecherche | null>(null);
  const [erreur, setErreur] = useState<string | null>(null);
  const [active, setActive] = useState(0);
  const champ = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let actif = true;
    indexCourant(p.version, p.formation, p.tablesExternes).then(
      (i) => actif && setIndex(i),
      (e) => actif && setErreur(`Lecture des enregistrements impossible : ${e instanceof Error ? e.message : String(e)}`),
    );
    return () => {
      actif = false;
    };
  }, []);
  // Typing goes on after what was typed in the header.
  useEffect(() => {
    const fin = champ.current?.value.length ?? 0;
    champ.current?.setSelectionRange(fin, fin);
  }, []);

  const groupes = useMemo(() => (index ? chercherPartout(index, requete) : []), [index, requete]);
  const resultats = groupes.flatMap((g) => g.resultats);
  const courant = resultats[Math.min(active, resultats.length - 1)];
  useLayoutEffect(() => {
    if (courant) document.getElementById(idOption(courant.moduleId, courant.id))?.scrollIntoView?.({ block: 'nearest' });
  }, [courant]);

  const total = groupes.reduce((n, g) => n + g.total, 0);
  let statut = '';
  if (erreur) statut = erreur;
  else if (!index) statut = 'Chargement des enregistrements…';
  else if (requete.trim() === '') statut = 'Tapez un nom, une référence, un code projet…';
  else if (total === 0) statut = `Aucun résultat pour « ${requete.trim()} ».`;
  else statut = total === 1 ? '1 résultat' : `${total} résultats`;

  function surTouche(e: KeyboardEvent) {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (resultats.length === 0) return;
      const pas = e.key === 'ArrowDown' ? 1 : -1;
      setActive((a) => (Math.min(a, resultats.length - 1) + pas + resultats.length) % resultats.length);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (courant) p.onOuvrir(courant.moduleId, courant.id);
    }
  }

  return (
    <Modale
      titre="Rechercher partout"
      testId="recherche-globale"
      classe="mirelo-modale-recherche"
      onEchap={p.onFermer}
      actionTitre={
        <button type="button" class="mirelo-bouton" onClick={p.onFermer}>
          Fermer
        </button>
      }
    >
      <input
        ref={champ}
        type="text"
        class="mirelo-recherche-globale-champ"
        role="combobox"
        aria-label="Rechercher dans tous les modules"
        aria-autocomplete="list"
        aria-expanded={resultats.length > 0}
        aria-controls={ID_LISTE}
        aria-activedescendant={courant ? idOption(courant.moduleId, courant.id) : undefined}
        autoComplete="off"
        spellcheck={false}
        placeholder="Rechercher…"
        data-testid="recherche-globale-champ"
        value={requete}
        onInput={(e) => {
          // New results start at their first: one render per key.
          setRequete(e.currentTarget.value);
          setActive(0);
        }}
        onKeyDown={surTouche}
      />
      <p class="mirelo-recherche-globale-statut" role="status" data-testid="recherche-globale-statut">
        {statut}
      </p>
      <div id={ID_LISTE} role="listbox" aria-label="Résultats" class="mirelo-recherche-globale-liste">
        {groupes.map((g) => (
          <div key={g.module.id} role="group" aria-labelledby={`${ID_LISTE}-${g.module.id}`}>
            <p id={`${ID_LISTE}-${g.module.id}`} role="presentation" class="mirelo-recherche-globale-groupe">
              {g.module.nom}
              {g.total > g.resultats.length && ` — ${g.resultats.length} sur ${g.total}`}
            </p>
            {g.resultats.map((r) => (
              <div
                key={r.id}
                id={idOption(r.moduleId, r.id)}
                role="option"
                aria-selected={r === courant}
                class="mirelo-recherche-globale-option"
                data-testid={`resultat-${r.moduleId}-${r.id}`}
                // The focus stays in the field, so typing goes on after a press.
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => p.onOuvrir(r.moduleId, r.id)}
              >
                <span class="mirelo-recherche-globale-titre">
                  {r.exemple && <BadgeExemple />}
                  {r.titre}
                </span>
                {r.detail && <span class="mirelo-recherche-globale-detail">{r.detail}</span>}
              </div>
            ))}
          </div>
        ))}
      </div>
    </Modale>
  );
}

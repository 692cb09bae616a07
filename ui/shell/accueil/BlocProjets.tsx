// The dashboard's projects under way, each opening its project page.
import { useState } from 'preact/hooks';
import type { ProjetEnCours } from '../../core/projet';

/** Projects shown before "Afficher les … autres". */
const PROJETS_AFFICHES = 6;

export function BlocProjets({ projets, onOuvrir }: { projets: readonly ProjetEnCours[]; onOuvrir: (id: string) => void }) {
  const [tous, setTous] = useState(false);
  const visibles = tous ? projets : projets.slice(0, PROJETS_AFFICHES);
  return (
    <section class="mirelo-carte mirelo-projets-accueil" aria-labelledby="titre-projets-accueil" data-testid="projets-accueil">
      <h2 id="titre-projets-accueil">Projets en cours ({projets.length})</h2>
      <ul>
        {visibles.map((p) => (
          <li key={p.id}>
            <button type="button" class="mirelo-ligne-projet" onClick={() => onOuvrir(p.id)} data-testid={`projet-accueil-${p.id}`}>
              <span class="mirelo-echeance-nom">
                {p.exemple && <span class="mirelo-echeance-exemple">Exemple</span>}
                {p.exemple && ' '}
                {p.nom}
              </span>{' '}
              <span class="mirelo-echeance-projet">{[p.code, p.statut].filter(Boolean).join(' · ')}</span>{' '}
              {p.date && <span class="mirelo-echeance-delai">Échéance {p.date}</span>}
            </button>
          </li>
        ))}
      </ul>
      {visibles.length < projets.length && (
        <button type="button" class="mirelo-bouton mirelo-bouton-petit" onClick={() => setTous(true)}>
          Afficher les {projets.length - visibles.length} autres
        </button>
      )}
    </section>
  );
}

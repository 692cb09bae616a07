// The dashboard's "À faire": what is late, due within 7 days and within 30 days, each line opening
// its record.
import { useState } from 'preact/hooks';
import { BadgeExemple } from '../../core/BadgeExemple';
import { type AFaire, delaiEcheance, type Echeance, type GroupeEcheance } from '../../core/echeances';
import { moduleParId } from '../../model/definitions';

/** Lines shown per group before "Afficher tout". */
const LIGNES_PAR_GROUPE = 8;

const GROUPES: readonly { cle: GroupeEcheance; titre: string; compte: (n: number) => string }[] = [
  { cle: 'retard', titre: 'En retard', compte: (n) => `${n} en retard` },
  { cle: 'sept', titre: 'Dans les 7 jours', compte: (n) => `${n} sous 7 jours` },
  { cle: 'trente', titre: 'Dans les 30 jours', compte: (n) => `${n} sous 30 jours` },
];

export const MESSAGE_RIEN_A_FAIRE = 'Rien en retard ni à échéance dans les 30 prochains jours.';

export interface PropsBlocAFaire {
  /** null while the records are read. */
  aFaire: AFaire | null;
  /** Why the records could not be read. */
  erreur?: string | null;
  telephone: boolean;
  onOuvrir: (moduleId: string, id: string) => void;
}

function Ligne({ e, telephone, onOuvrir }: { e: Echeance; telephone: boolean; onOuvrir: PropsBlocAFaire['onOuvrir'] }) {
  const def = moduleParId(e.moduleId);
  return (
    <li>
      <button
        type="button"
        class={`mirelo-ligne-echeance mirelo-echeance-${e.groupe}`}
        onClick={() => onOuvrir(e.moduleId, e.id)}
        data-testid={`echeance-${e.moduleId}-${e.id}`}
      >
        <span class="mirelo-echeance-nom">
          {e.exemple && <BadgeExemple />}{e.exemple && ' '}
          {e.libelle}
        </span>{' '}
        <span class="mirelo-echeance-projet">
          {telephone ? (def.nomCourt ?? def.nom) : def.nom}
          {e.projet && ` · ${e.projet}`}
        </span>{' '}
        <span class="mirelo-echeance-delai">
          <span class="mirelo-echeance-date">{e.date}</span> · {delaiEcheance(e.jours)}
        </span>
      </button>
    </li>
  );
}

export function BlocAFaire({ aFaire, erreur, telephone, onOuvrir }: PropsBlocAFaire) {
  const [toutVoir, setToutVoir] = useState<ReadonlySet<GroupeEcheance>>(() => new Set());
  const groupes = aFaire ? GROUPES.filter((g) => aFaire[g.cle].length > 0) : [];
  return (
    <section class="mirelo-carte mirelo-a-faire" aria-labelledby="titre-a-faire" data-testid="a-faire">
      <h2 id="titre-a-faire">
        À faire{' '}
        {groupes.length > 0 && (
          <span class="mirelo-a-faire-comptes" data-testid="a-faire-comptes">
            {groupes.map((g) => g.compte(aFaire?.[g.cle].length ?? 0)).join(' · ')}
          </span>
        )}
      </h2>
      {erreur ? (
        <p class="mirelo-info mirelo-info-erreur" role="alert">
          {erreur}
        </p>
      ) : aFaire === null ? (
        <p class="mirelo-a-faire-vide" role="status">
          Lecture des échéances…
        </p>
      ) : groupes.length === 0 ? (
        <p class="mirelo-a-faire-vide" data-testid="a-faire-vide">
          {MESSAGE_RIEN_A_FAIRE}
        </p>
      ) : (
        groupes.map((g) => {
          const lignes = aFaire[g.cle];
          const visibles = toutVoir.has(g.cle) ? lignes : lignes.slice(0, LIGNES_PAR_GROUPE);
          return (
            <div key={g.cle} class="mirelo-groupe-echeances" data-testid={`a-faire-${g.cle}`}>
              <h3>
                {g.titre} ({lignes.length})
              </h3>
              <ul>
                {visibles.map((e) => (
                  <Ligne key={`${e.moduleId}-${e.id}`} e={e} telephone={telephone} onOuvrir={onOuvrir} />
                ))}
              </ul>
              {visibles.length < lignes.length && (
                <button
                  type="button"
                  class="mirelo-bouton mirelo-bouton-petit"
                  onClick={() => setToutVoir(new Set([...toutVoir, g.cle]))}
                >
                  Afficher les {lignes.length - visibles.length} autres
                </button>
              )}
            </div>
          );
        })
      )}
    </section>
  );
}

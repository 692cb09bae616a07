// The message bar's "Annuler": offered for a few seconds after a deletion, an import or the save of
// an existing record, while the message that reported it is shown.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Annulation } from '../../core/annulation';
import { nouvelUuid } from '../../core/crypto';
import { maintenant } from '../../core/horloge';
import type { DefinitionModule, Valeurs } from '../../model/definitions';
import { annulerIci, annulerParLeReseau, DUREE_ANNULATION_MS } from '../annulation';
import type { MutationExterne } from '../formulaire/FormulaireModule';

export function useAnnulation(
  def: DefinitionModule,
  options: {
    utilisateur: string;
    formation: boolean;
    /** Collaborator mode: the operations go to the owner's device, checked against `actuelles`. */
    mutation?: MutationExterne;
    actuelles: () => readonly Valeurs[];
    onMessage: (message: string) => void;
    apresEcriture: () => void;
  },
) {
  const [offre, setOffre] = useState<{ message: string; annulation: Annulation } | null>(null);
  const enCours = useRef(false);

  useEffect(() => {
    if (!offre) return;
    const minuteur = setTimeout(() => setOffre(null), DUREE_ANNULATION_MS);
    return () => clearTimeout(minuteur);
  }, [offre]);

  async function annuler() {
    const a = offre?.annulation;
    if (!a || enCours.current) return;
    setOffre(null);
    enCours.current = true;
    let message: string;
    try {
      message = options.mutation
        ? await annulerParLeReseau(a, options.actuelles(), options.mutation, nouvelUuid, maintenant().toISOString())
        : await annulerIci(a, options.utilisateur, options.formation);
    } catch (e) {
      message = `Annulation impossible : ${e instanceof Error ? e.message : String(e)}`;
    } finally {
      enCours.current = false;
    }
    options.onMessage(message);
    options.apresEcriture();
  }

  /** The button, while `message` is the one that reported the action on this module. */
  const bouton = (message: string | null) =>
    offre !== null &&
    offre.message === message &&
    offre.annulation.table === def.table && (
      <button type="button" class="mirelo-bouton mirelo-bouton-petit" data-testid="annuler-action" onClick={annuler}>
        Annuler
      </button>
    );

  return {
    /** Offers to undo `annulation` while `message` shows; an action with nothing to undo offers nothing. */
    offrir(message: string, annulation: Annulation) {
      const vide = annulation.type !== 'modification' && annulation.fiches.length === 0;
      setOffre(vide ? null : { message, annulation });
    },
    retirer: () => setOffre(null),
    bouton,
  };
}

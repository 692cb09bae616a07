// Asked when a form with unsaved changes is left by its own buttons, the context bar or back.
import { useEffect, useRef } from 'preact/hooks';

export interface PropsModaleQuitterFormulaire {
  enCours: boolean;
  onContinuer: () => void;
  onAbandonner: () => void;
  onEnregistrer: () => void;
}

export function ModaleQuitterFormulaire({ enCours, onContinuer, onAbandonner, onEnregistrer }: PropsModaleQuitterFormulaire) {
  const continuer = useRef<HTMLButtonElement>(null);
  // The harmless answer takes the focus, so Enter never discards the input.
  useEffect(() => continuer.current?.focus(), []);
  return (
    <div class="mirelo-voile" data-testid="modal-quitter-formulaire">
      <div
        class="mirelo-modale"
        role="dialog"
        aria-modal="true"
        aria-labelledby="mirelo-quitter-formulaire-titre"
        data-testid="modal-protection-saisie"
        onKeyDown={(e) => {
          if (e.key === 'Escape') onContinuer();
        }}
      >
        <h2 id="mirelo-quitter-formulaire-titre">Modifications non enregistrées</h2>
        <p>
          Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos
          modifications ?
        </p>
        <div class="mirelo-modale-actions">
          <button type="button" ref={continuer} class="mirelo-bouton" onClick={onContinuer}>
            Continuer la saisie
          </button>
          <button type="button" class="mirelo-bouton mirelo-bouton-danger" data-testid="bouton-abandonner" onClick={onAbandonner}>
            Abandonner
          </button>
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-principal"
            data-testid="bouton-enregistrer-quitter"
            disabled={enCours}
            onClick={onEnregistrer}
          >
            Enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}

// Asked when a form with unsaved changes is left by its own buttons, the context bar or back.
import { Modale } from '../../core/Modale';

export interface PropsModaleQuitterFormulaire {
  enCours: boolean;
  onContinuer: () => void;
  onAbandonner: () => void;
  onEnregistrer: () => void;
}

export function ModaleQuitterFormulaire({ enCours, onContinuer, onAbandonner, onEnregistrer }: PropsModaleQuitterFormulaire) {
  return (
    <Modale
      titre="Modifications non enregistrées"
      testId="modal-protection-saisie"
      testIdVoile="modal-quitter-formulaire"
      onEchap={onContinuer}
    >
      <p>
        Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos
        modifications ?
      </p>
      <div class="mirelo-modale-actions">
        <button type="button" data-focus-initial class="mirelo-bouton" onClick={onContinuer}>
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
    </Modale>
  );
}

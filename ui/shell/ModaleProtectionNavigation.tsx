import { Modale } from '../core/Modale';

// Asked before leaving a form that has unsaved changes (a module form, the settings' identity form).
export function ModaleProtectionNavigation({
  onContinuer,
  onQuitter,
}: {
  onContinuer: () => void;
  onQuitter: () => void;
}) {
  return (
    <Modale
      titre="Modifications non enregistrées"
      nom="Quitter le formulaire en cours"
      testId="modal-protection-nav"
      onEchap={onContinuer}
    >
      <p>
        Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou
        quitter sans enregistrer ?
      </p>
      <div class="mirelo-modale-actions">
        <button type="button" data-focus-initial class="mirelo-bouton mirelo-bouton-principal" onClick={onContinuer}>
          Continuer la saisie
        </button>
        <button type="button" class="mirelo-bouton mirelo-bouton-danger" onClick={onQuitter}>
          Quitter sans enregistrer
        </button>
      </div>
    </Modale>
  );
}

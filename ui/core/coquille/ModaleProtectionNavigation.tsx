import { useEffect, useRef } from 'preact/hooks';

// Asked before leaving a module form that has unsaved changes.
export function ModaleProtectionNavigation({
  onContinuer,
  onQuitter,
}: {
  onContinuer: () => void;
  onQuitter: () => void;
}) {
  const continuer = useRef<HTMLButtonElement>(null);
  // The safe answer takes the focus, so Enter never discards a form by accident.
  useEffect(() => continuer.current?.focus(), []);
  return (
    <div class="mirelo-voile">
      <div
        class="mirelo-modale"
        role="dialog"
        aria-modal="true"
        aria-label="Quitter le formulaire en cours"
        data-testid="modal-protection-nav"
        onKeyDown={(e) => {
          if (e.key === 'Escape') onContinuer();
        }}
      >
        <h2>Modifications non enregistrées</h2>
        <p>
          Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou
          quitter sans enregistrer ?
        </p>
        <div class="mirelo-modale-actions">
          <button type="button" ref={continuer} class="mirelo-bouton mirelo-bouton-principal" onClick={onContinuer}>
            Continuer la saisie
          </button>
          <button type="button" class="mirelo-bouton mirelo-bouton-danger" onClick={onQuitter}>
            Quitter sans enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}

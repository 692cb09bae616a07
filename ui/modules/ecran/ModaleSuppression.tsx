import { useEffect, useRef } from 'preact/hooks';

// Asked before any deletion; the safe answer takes the focus so Enter never deletes by accident.
export function ModaleSuppression({
  libelle,
  onAnnuler,
  onConfirmer,
}: {
  libelle: string;
  onAnnuler: () => void;
  onConfirmer: () => void;
}) {
  const annuler = useRef<HTMLButtonElement>(null);
  useEffect(() => annuler.current?.focus(), []);
  return (
    <div class="mirelo-voile">
      <div
        class="mirelo-modale"
        role="dialog"
        aria-modal="true"
        aria-labelledby="titre-modal-suppression"
        data-testid="modal-suppression"
        onKeyDown={(e) => {
          if (e.key === 'Escape') onAnnuler();
        }}
      >
        <h2 id="titre-modal-suppression">Confirmer la suppression</h2>
        <p>
          Voulez-vous supprimer définitivement <b>{libelle}</b> ? Cette opération est enregistrée dans le journal
          d'audit SHA-256.
        </p>
        <div class="mirelo-modale-actions">
          <button type="button" ref={annuler} class="mirelo-bouton" onClick={onAnnuler}>
            Annuler
          </button>
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-danger"
            data-testid="confirmer-suppression"
            onClick={onConfirmer}
          >
            Confirmer la suppression
          </button>
        </div>
      </div>
    </div>
  );
}

import { Modale } from '../../core/Modale';

// Asked before any deletion.
export function ModaleSuppression({
  libelle,
  onAnnuler,
  onConfirmer,
}: {
  libelle: string;
  onAnnuler: () => void;
  onConfirmer: () => void;
}) {
  return (
    <Modale titre="Confirmer la suppression" testId="modal-suppression" onEchap={onAnnuler}>
      <p>
        Voulez-vous supprimer définitivement <b>{libelle}</b> ? Cette opération est enregistrée dans le journal
        d'audit SHA-256.
      </p>
      <div class="mirelo-modale-actions">
        <button type="button" data-focus-initial class="mirelo-bouton" onClick={onAnnuler}>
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
    </Modale>
  );
}

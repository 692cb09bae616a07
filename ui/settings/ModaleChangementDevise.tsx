import { Modale } from '../core/Modale';

// Asked before a new currency relabels the amounts already stored; cancelling keeps the draft unsaved.
export function ModaleChangementDevise({
  texte,
  onAnnuler,
  onConfirmer,
}: {
  texte: string;
  onAnnuler: () => void;
  onConfirmer: () => void;
}) {
  return (
    <Modale titre="Changer de devise" testId="modal-changement-devise" onEchap={onAnnuler}>
      <p data-testid="texte-changement-devise">{texte}</p>
      <div class="mirelo-modale-actions">
        <button type="button" data-focus-initial class="mirelo-bouton" onClick={onAnnuler}>
          Annuler
        </button>
        <button type="button" class="mirelo-bouton mirelo-bouton-danger" onClick={onConfirmer}>
          Changer quand même
        </button>
      </div>
    </Modale>
  );
}

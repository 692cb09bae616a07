import { Modale } from '../../core/Modale';
import { nomsASupprimer } from '../liste';

// Asked before any deletion; the records are named unless the label already is their name.
export function ModaleSuppression({
  libelle,
  noms = [],
  onAnnuler,
  onConfirmer,
}: {
  libelle: string;
  noms?: readonly string[];
  onAnnuler: () => void;
  onConfirmer: () => void;
}) {
  const nommer = noms.length > 1 || (noms.length === 1 && noms[0] !== libelle);
  return (
    <Modale titre="Confirmer la suppression" testId="modal-suppression" onEchap={onAnnuler}>
      <p>
        Voulez-vous supprimer définitivement <b>{libelle}</b> ? Cette opération est enregistrée dans le journal
        d'audit SHA-256.
      </p>
      {nommer && (
        <ul class="mirelo-noms-suppression" data-testid="noms-suppression">
          {nomsASupprimer(noms).map((nom, i) => (
            <li key={i}>{nom}</li>
          ))}
        </ul>
      )}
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

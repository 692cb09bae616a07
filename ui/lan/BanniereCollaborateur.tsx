// The banner of a signed-in collaborator: online or offline, who, the queued operations.
import { libelleRole } from '../model/roles';

export interface PropsBanniereCollaborateur {
  enLigne: boolean;
  nomComplet: string;
  role: string;
  enAttente: number;
  onSynchroniser: () => void;
  onDeconnecter: () => void;
}

export function BanniereCollaborateur(p: PropsBanniereCollaborateur) {
  return (
    <div
      class="mirelo-bandeau"
      data-testid="banniere-wifi-secondaire"
      role="status"
      style={{ background: p.enLigne ? '#1D3F91' : '#B45309', color: '#ffffff' }}
    >
      <span data-testid="statut-wifi-secondaire">
        {p.enLigne ? 'Connecté au Wi-Fi équipe' : 'Hors ligne (brouillons locaux actifs)'} · {p.nomComplet} (
        {libelleRole(p.role)})
      </span>
      {p.enAttente > 0 && (
        <strong data-testid="compteur-brouillons-wifi"> · {p.enAttente} opération(s) en attente</strong>
      )}
      <button type="button" class="mirelo-bouton" data-testid="btn-sync-wifi-maintenant" onClick={p.onSynchroniser}>
        Synchroniser
      </button>
      <button type="button" class="mirelo-bouton" data-testid="btn-deconnexion-wifi" onClick={p.onDeconnecter}>
        Déconnexion
      </button>
    </div>
  );
}

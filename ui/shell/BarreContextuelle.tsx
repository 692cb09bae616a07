import type { ModeleEcran } from './ecrans';
import { Icone } from '../core/Icone';

// Phones, secondary screens: back, the screen's title and, where the screen allows it, home.
export function BarreContextuelle({
  modele,
  onRetour,
  onAccueil,
}: {
  modele: ModeleEcran;
  onRetour: () => void;
  onAccueil: () => void;
}) {
  return (
    <nav class="mirelo-barre-contextuelle" aria-label="Navigation contextuelle" data-testid="barre-contextuelle">
      <button type="button" class="mirelo-bouton-icone" onClick={onRetour} data-testid="contexte-retour">
        <Icone nom="chevron-gauche" />
        <span>Retour</span>
      </button>
      <p class="mirelo-barre-contextuelle-titre">{modele.titreDefaut}</p>
      {modele.afficherBoutonAccueil && (
        <button type="button" class="mirelo-bouton-icone" onClick={onAccueil} data-testid="contexte-accueil">
          <Icone nom="accueil" />
          <span>Accueil</span>
        </button>
      )}
    </nav>
  );
}

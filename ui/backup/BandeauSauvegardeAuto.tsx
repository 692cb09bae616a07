// Reminder after a restart: the automatic backup is on but waits for its passphrase.
import { useSauvegardeAuto } from './ActionsSauvegarde';

export function BandeauSauvegardeAuto({ onSaisir }: { onSaisir: () => void }) {
  const { reglage, phraseConnue } = useSauvegardeAuto();
  if (!reglage.active || phraseConnue) return null;
  return (
    <div class="mirelo-bandeaux">
      <div class="mirelo-bandeau mirelo-bandeau-formation" role="status" data-testid="bandeau-sauvegarde-auto">
        <span>Sauvegarde automatique en pause : saisissez sa phrase secrète dans les Paramètres pour la reprendre.</span>
        <button type="button" class="mirelo-bouton" onClick={onSaisir}>
          Saisir la phrase secrète
        </button>
      </div>
    </div>
  );
}

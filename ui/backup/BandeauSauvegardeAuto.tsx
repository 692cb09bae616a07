// Reminder after a restart: the automatic backup is on but waits for its passphrase.
import { useEffect, useState } from 'preact/hooks';
import { ecouterSauvegardeAuto, type EtatSauvegardeAuto, lireEtatSauvegardeAuto } from './auto';

/** The automatic backup's setting and whether its passphrase is known, kept current. */
export function useSauvegardeAuto(): EtatSauvegardeAuto {
  const [etat, setEtat] = useState(lireEtatSauvegardeAuto);
  useEffect(() => {
    setEtat(lireEtatSauvegardeAuto());
    return ecouterSauvegardeAuto(setEtat);
  }, []);
  return etat;
}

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

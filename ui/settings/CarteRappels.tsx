// Settings card: the desktop's daily reminder of due dates, on or off for this device. Shown only
// in the desktop window, the one place that can show a system notification.
import { useState } from 'preact/hooks';
import { detecterHote } from '../core/hote/detection';
import { ecrireRappelsActifs, lireRappelsActifs } from '../core/rappels';
import { stockageLocal } from '../core/theme';
import type { MessageParametres } from './EcranParametres';

export function CarteRappels({ onMessage }: { onMessage: (m: MessageParametres) => void }) {
  const [actifs, setActifs] = useState(() => lireRappelsActifs(stockageLocal()));
  if (detecterHote() === null) return null;
  return (
    <section id="param-rappels" class="mirelo-carte mirelo-parametres-carte" aria-labelledby="titre-param-rappels">
      <h2 id="titre-param-rappels">Rappels des échéances</h2>
      <label class="mirelo-parametres-interrupteur">
        <input
          type="checkbox"
          role="switch"
          data-testid="interrupteur-rappels"
          checked={actifs}
          onChange={(e) => {
            const valeur = e.currentTarget.checked;
            ecrireRappelsActifs(stockageLocal(), valeur);
            setActifs(valeur);
            onMessage({ texte: valeur ? 'Rappels des échéances activés sur cet ordinateur.' : 'Rappels des échéances désactivés sur cet ordinateur.' });
          }}
        />
        <span>Notifier chaque jour ce qui est en retard ou arrive à échéance dans les 7 jours</span>
      </label>
      <p class="mirelo-texte-doux">
        Une notification du bureau au démarrage puis une fois par jour ; un clic dessus ouvre le tableau de bord.
      </p>
    </section>
  );
}

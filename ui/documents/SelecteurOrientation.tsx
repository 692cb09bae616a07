// Portrait / Paysage radio group of a document kind.
import { libelleFormat, type Orientation } from './a4';
import { orientationRecommandee } from './orientations';

export interface PropsSelecteurOrientation {
  valeur: Orientation;
  type: string;
  onChange: (orientation: Orientation) => void;
  compact?: boolean;
  prefixe?: string;
}

export function SelecteurOrientation({ valeur, type, onChange, compact, prefixe = 'orientation' }: PropsSelecteurOrientation) {
  const choix: [Orientation, string][] = [
    ['portrait', 'Portrait'],
    ['landscape', 'Paysage'],
  ];
  return (
    <div
      role="radiogroup"
      aria-label="Orientation du document A4 (impression et PDF)"
      class={compact ? 'mirelo-orientation mirelo-orientation-compacte' : 'mirelo-orientation'}
      data-testid={`${prefixe}-selecteur`}
    >
      <span class="mirelo-orientation-libelle">Orientation :</span>
      {choix.map(([o, libelle]) => (
        <button
          key={o}
          type="button"
          role="radio"
          aria-checked={valeur === o}
          class={valeur === o ? 'mirelo-bouton mirelo-bouton-petit mirelo-actif' : 'mirelo-bouton mirelo-bouton-petit'}
          data-testid={`${prefixe}-${o}`}
          onClick={() => onChange(o)}
        >
          {libelle}
        </button>
      ))}
      {!compact && (
        <span class="mirelo-texte-doux">
          (Recommandé : {libelleFormat(orientationRecommandee(type)).replace('A4 ', '')})
        </span>
      )}
    </div>
  );
}

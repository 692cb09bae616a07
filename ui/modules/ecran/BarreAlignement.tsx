// Toolbar of the alignment mode: the target, its scope, and its horizontal, vertical and spacing choices.
import type { AlignementCellule, AlignementH, Densite, Portee } from '../../documents';

type Choix<T> = readonly (readonly [T, string])[];
const HORIZONTAL: Choix<AlignementH> = [
  ['left', 'Gauche'],
  ['center', 'Centré'],
  ['right', 'Droite'],
];
const VERTICAL: Choix<'top' | 'middle' | 'bottom'> = [
  ['top', 'Haut'],
  ['middle', 'Milieu'],
  ['bottom', 'Bas'],
];
const MARGES: Choix<Densite> = [
  ['compact', 'Compact'],
  ['normal', 'Normal'],
  ['confort', 'Confort'],
];

export interface PropsBarreAlignement {
  /** "En-tête · …", "Ligne n · …" or null without a target. */
  libelleCible: string | null;
  portee: Portee;
  /** Resolved placement of the target; without one, left, middle and the global density. */
  valeurs: Required<AlignementCellule>;
  onPortee: (portee: Portee) => void;
  onAppliquer: (changement: AlignementCellule) => void;
  onReinitialiser: () => void;
}

export function BarreAlignement(p: PropsBarreAlignement) {
  const sansCible = p.libelleCible === null;
  const groupe = <T extends string>(
    legende: string,
    choix: Choix<T>,
    actif: T,
    id: string,
    appliquer: (v: T) => void,
    desactive: boolean,
  ) => (
    <fieldset>
      <legend>{legende}</legend>
      {choix.map(([valeur, libelle]) => (
        <button
          key={valeur}
          type="button"
          class={actif === valeur ? 'mirelo-bouton mirelo-bouton-petit mirelo-actif' : 'mirelo-bouton mirelo-bouton-petit'}
          aria-pressed={actif === valeur}
          disabled={desactive}
          data-testid={`${id}-${valeur}`}
          onClick={() => appliquer(valeur)}
        >
          {libelle}
        </button>
      ))}
    </fieldset>
  );
  return (
    <div
      role="toolbar"
      aria-label="Alignement et espacement des cellules du tableau"
      class="mirelo-barre-alignement mirelo-sans-impression"
      data-testid="barre-alignement-cellules"
    >
      <strong data-testid="align-cible">{p.libelleCible ?? 'Cliquez sur une cellule du tableau'}</strong>
      {groupe<Portee>(
        'Portée',
        [
          ['cellule', 'Cellule'],
          ['colonne', 'Colonne'],
        ],
        p.portee,
        'align-portee',
        p.onPortee,
        false,
      )}
      {groupe('Horizontal', HORIZONTAL, p.valeurs.h, 'align-h', (h) => p.onAppliquer({ h }), sansCible)}
      {groupe('Vertical', VERTICAL, p.valeurs.v, 'align-v', (v) => p.onAppliquer({ v }), sansCible)}
      {groupe('Marges', MARGES, p.valeurs.pad, 'align-pad', (pad) => p.onAppliquer({ pad }), false)}
      <button type="button" class="mirelo-bouton mirelo-bouton-petit" data-testid="align-reset" onClick={p.onReinitialiser}>
        Réinitialiser
      </button>
    </div>
  );
}

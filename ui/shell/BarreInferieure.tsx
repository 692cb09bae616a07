import { MODULES } from '../model/definitions';
import { Icone } from '../core/Icone';

// Phones: the first three modules and "Plus", which opens the panel with the rest.
export function BarreInferieure({
  ecran,
  moduleId,
  menuPlusOuvert,
  onModule,
  onPlus,
}: {
  ecran: string;
  moduleId: string;
  menuPlusOuvert: boolean;
  onModule: (moduleId: string) => void;
  onPlus: () => void;
}) {
  return (
    <nav class="mirelo-barre-inferieure" aria-label="Navigation rapide" data-testid="barre-inferieure">
      {MODULES.slice(0, 3).map((m) => (
        <button
          type="button"
          key={m.id}
          aria-current={ecran === 'module' && moduleId === m.id ? 'page' : undefined}
          data-testid={`nav-module-${m.id}`}
          onClick={() => onModule(m.id)}
        >
          <Icone nom={m.icone} taille={22} />
          <span>{m.nomCourt ?? m.nom}</span>
        </button>
      ))}
      <button
        type="button"
        aria-expanded={menuPlusOuvert}
        aria-controls="menu-plus"
        data-testid="bouton-plus"
        onClick={onPlus}
      >
        <Icone nom="bouton-plus" taille={22} />
        <span>Plus</span>
      </button>
    </nav>
  );
}

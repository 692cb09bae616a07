import type { NomIcone } from '../icones';
import { Icone } from './Icone';

// One entry of the modules menu or the "Plus" menu.
export function EntreeMenu({
  icone,
  libelle,
  testId,
  actif = false,
  onClick,
}: {
  icone: NomIcone;
  libelle: string;
  testId: string;
  actif?: boolean;
  onClick: () => void;
}) {
  return (
    <li>
      <button
        type="button"
        class="mirelo-menu-item"
        aria-current={actif ? 'page' : undefined}
        data-testid={testId}
        onClick={onClick}
      >
        <Icone nom={icone} />
        <span>{libelle}</span>
      </button>
    </li>
  );
}

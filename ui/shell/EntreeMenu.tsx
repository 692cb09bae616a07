import type { DefinitionModule } from '../model/definitions';
import type { IdEcran } from './ecrans';
import type { NomIcone } from '../model/icones';
import { ecranAutorise } from './navigation';
import { Icone } from '../core/Icone';
import { estActif, type PropsMenu } from './proprietes';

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

/** An entry that opens a screen; absent when this user may not open it. "accueil" empties the history. */
export function EntreeEcran({ p, ecran, icone, libelle }: { p: PropsMenu; ecran: IdEcran; icone: NomIcone; libelle: string }) {
  if (!ecranAutorise(ecran, p.ctx)) return null;
  return (
    <EntreeMenu
      icone={icone}
      libelle={libelle}
      testId={`nav-${ecran}`}
      actif={estActif(p, ecran)}
      onClick={() => p.onEcran(ecran, ecran === 'accueil')}
    />
  );
}

export function EntreeModule({ p, module: m }: { p: PropsMenu; module: DefinitionModule }) {
  return (
    <EntreeMenu
      icone={m.icone}
      libelle={m.nom}
      testId={`nav-module-${m.id}`}
      actif={estActif(p, 'module', m.id)}
      onClick={() => p.onModule(m.id)}
    />
  );
}

/** Theme toggle and session button, closing both menus. */
export function EntreesSession({ p, libelleVerrouiller }: { p: PropsMenu; libelleVerrouiller: string }) {
  const collaborateur = p.ctx.modeCollaborateur;
  return (
    <>
      <EntreeMenu
        icone={p.theme === 'clair' ? 'mode-sombre' : 'mode-clair'}
        libelle={p.theme === 'clair' ? 'Mode sombre' : 'Mode clair'}
        testId="nav-theme"
        onClick={p.onTheme}
      />
      <EntreeMenu
        icone={collaborateur ? 'deconnexion' : 'cadenas'}
        libelle={collaborateur ? 'Déconnexion Wi-Fi' : libelleVerrouiller}
        testId="nav-verrouiller"
        onClick={p.onVerrouiller}
      />
    </>
  );
}

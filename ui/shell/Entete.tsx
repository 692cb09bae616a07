import { useLayoutEffect, useRef } from 'preact/hooks';
import { identiteApplication } from '../core/identite';
import { tailleTitre } from '../core/disposition';
import type { Theme } from '../core/theme';
import { Icone } from '../core/Icone';
import './recherche/recherche.css';

export interface PropsEntete {
  telephone: boolean;
  tablette: boolean;
  large: boolean;
  surAccueil: boolean;
  menuModulesOuvert: boolean;
  barreLateraleRepliee: boolean;
  theme: Theme;
  /** Right to the settings, outside collaborator mode. */
  afficherParametres: boolean;
  modeCollaborateur: boolean;
  identifiant: string;
  onRetour: () => void;
  onMenuModules: () => void;
  onBarreLaterale: () => void;
  onTheme: () => void;
  onParametres: () => void;
  onVerrouiller: () => void;
  /** Opens the search across modules, with what was typed in the header's field. */
  onRechercher: (texte: string) => void;
}

// On phones the title shrinks until it fits the room the buttons leave it.
function useTitreAjuste(telephone: boolean) {
  const titre = useRef<HTMLParagraphElement>(null);
  useLayoutEffect(() => {
    const el = titre.current;
    if (!el) return;
    const poser = (taillePx: number, espacementEm: number) => {
      el.style.fontSize = `${taillePx}px`;
      el.style.letterSpacing = `${espacementEm}em`;
    };
    if (!telephone) {
      el.style.fontSize = '';
      el.style.letterSpacing = '';
      return;
    }
    const retenue = tailleTitre((taillePx, espacementEm) => {
      poser(taillePx, espacementEm);
      return el.scrollWidth > el.clientWidth;
    });
    poser(retenue.taillePx, retenue.espacementEm);
  });
  return titre;
}

export function Entete(p: PropsEntete) {
  const titre = useTitreAjuste(p.telephone);
  return (
    <header class="mirelo-barre-superieure" data-testid="entete">
      {p.tablette && !p.surAccueil && (
        <button type="button" class="mirelo-bouton-icone" aria-label="Retour" onClick={p.onRetour} data-testid="bouton-retour">
          <Icone nom="chevron-gauche" />
        </button>
      )}
      {!p.large && (
        <button
          type="button"
          class="mirelo-bouton-icone"
          aria-label="Menu principal"
          aria-expanded={p.menuModulesOuvert}
          aria-controls="menu-modules"
          onClick={p.onMenuModules}
          data-testid="bouton-menu-modules"
        >
          <Icone nom="menu" />
          {!p.telephone && <span>Modules</span>}
        </button>
      )}
      {p.large && (
        <button
          type="button"
          class="mirelo-bouton-icone"
          aria-label={p.barreLateraleRepliee ? 'Afficher menu' : 'Masquer menu'}
          title={p.barreLateraleRepliee ? 'Afficher menu' : 'Masquer menu'}
          aria-expanded={!p.barreLateraleRepliee}
          onClick={p.onBarreLaterale}
          data-testid="bouton-barre-laterale"
        >
          <Icone nom="menu" />
        </button>
      )}
      <img src="./medias/logos/logo-cap-solveo-hdr.svg" alt="" width={36} height={36} />
      <p class="mirelo-titre-app" ref={titre}>
        {identiteApplication.nom}
      </p>
      {p.large && (
        <input
          type="search"
          class="mirelo-entete-recherche"
          aria-label="Rechercher partout (Ctrl+K)"
          aria-haspopup="dialog"
          placeholder="Rechercher partout (Ctrl+K)"
          data-testid="entete-recherche"
          value=""
          // Only a way in: typing opens the search dialog, which carries on with what was typed. The
          // focus leaves it first, so that it does not come back here once a record is opened.
          onInput={(e) => {
            const texte = e.currentTarget.value;
            e.currentTarget.value = '';
            e.currentTarget.blur();
            p.onRechercher(texte);
          }}
          onClick={(e) => {
            e.currentTarget.blur();
            p.onRechercher('');
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === 'ArrowDown') {
              e.preventDefault();
              e.currentTarget.blur();
              p.onRechercher('');
            }
          }}
        />
      )}
      <div class="mirelo-entete-droite">
        {!p.telephone && (
          <button
            type="button"
            class="mirelo-bouton-icone"
            aria-label="Changer de thème"
            title="Changer de thème"
            onClick={p.onTheme}
            data-testid="bouton-theme"
          >
            <Icone nom={p.theme === 'clair' ? 'mode-sombre' : 'mode-clair'} />
          </button>
        )}
        {!p.telephone && p.afficherParametres && (
          <button
            type="button"
            class="mirelo-bouton-icone"
            aria-label="Paramètres"
            title="Paramètres"
            onClick={p.onParametres}
            data-testid="bouton-parametres"
          >
            <Icone nom="parametres" />
          </button>
        )}
        <button
          type="button"
          class="mirelo-bouton-icone"
          aria-label={p.modeCollaborateur ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'}
          title={p.modeCollaborateur ? `Déconnexion (${p.identifiant})` : `Verrouiller (${p.identifiant})`}
          onClick={p.onVerrouiller}
          data-testid="bouton-verrouiller"
        >
          <Icone nom={p.modeCollaborateur ? 'deconnexion' : 'cadenas'} />
        </button>
      </div>
    </header>
  );
}

import { MODULES } from '../../modules/definitions';
import type { IdEcran } from '../ecrans';
import { ecranAutorise } from '../navigation';
import { EntreeMenu } from './EntreeMenu';
import { estActif, type PropsMenu } from './proprietes';

// The panel opened by the header's "Menu principal" button below 1024 px.
export function MenuModules(p: PropsMenu) {
  const autorise = (e: IdEcran) => ecranAutorise(e, p.ctx);
  const collaborateur = p.ctx.modeCollaborateur;
  return (
    <>
      <div class="mirelo-voile-menu" onClick={p.onFermer} aria-hidden="true" />
      <nav class="mirelo-menu mirelo-menu-modules" id="menu-modules" aria-label="Menu principal" data-testid="menu-modules">
        <h2>Navigation</h2>
        <ul>
          <EntreeMenu
            icone="dashboard"
            libelle="Tableau de bord"
            testId="nav-accueil"
            actif={estActif(p, 'accueil')}
            onClick={() => p.onEcran('accueil', true)}
          />
        </ul>
        <h2>Modules métier</h2>
        <ul>
          {MODULES.map((m) => (
            <EntreeMenu
              key={m.id}
              icone={m.icone}
              libelle={m.nom}
              testId={`nav-module-${m.id}`}
              actif={estActif(p, 'module', m.id)}
              onClick={() => p.onModule(m.id)}
            />
          ))}
        </ul>
        <h2>Administration &amp; Outils</h2>
        <ul>
          {autorise('parametres') && (
            <EntreeMenu
              icone="parametres"
              libelle="Paramètres"
              testId="nav-parametres"
              actif={estActif(p, 'parametres')}
              onClick={() => p.onEcran('parametres')}
            />
          )}
          {autorise('equipe') && (
            <EntreeMenu
              icone="equipe"
              libelle="Équipe & Wi-Fi"
              testId="nav-equipe"
              actif={estActif(p, 'equipe')}
              onClick={() => p.onEcran('equipe')}
            />
          )}
          {autorise('journal') && (
            <EntreeMenu
              icone="journal"
              libelle="Journal SHA-256"
              testId="nav-journal"
              actif={estActif(p, 'journal')}
              onClick={() => p.onEcran('journal')}
            />
          )}
          <EntreeMenu
            icone="formation"
            libelle="Formation"
            testId="nav-formation"
            actif={estActif(p, 'formation')}
            onClick={() => p.onEcran('formation')}
          />
          <EntreeMenu
            icone="aide"
            libelle="Aide interactive"
            testId="nav-aide"
            actif={estActif(p, 'aide')}
            onClick={() => p.onEcran('aide')}
          />
          <EntreeMenu
            icone="info"
            libelle="À propos"
            testId="nav-apropos"
            actif={estActif(p, 'apropos')}
            onClick={() => p.onEcran('apropos')}
          />
        </ul>
        <h2>Session &amp; Affichage</h2>
        <ul>
          <EntreeMenu
            icone={p.theme === 'clair' ? 'mode-sombre' : 'mode-clair'}
            libelle={p.theme === 'clair' ? 'Mode sombre' : 'Mode clair'}
            testId="nav-theme"
            onClick={p.onTheme}
          />
          <EntreeMenu
            icone={collaborateur ? 'deconnexion' : 'cadenas'}
            libelle={collaborateur ? 'Déconnexion Wi-Fi' : 'Verrouiller la session'}
            testId="nav-verrouiller"
            onClick={p.onVerrouiller}
          />
        </ul>
      </nav>
    </>
  );
}

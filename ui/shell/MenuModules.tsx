import { MODULES } from '../model/definitions';
import { EntreeEcran, EntreeModule, EntreesSession } from './EntreeMenu';
import type { PropsMenu } from './proprietes';

// The panel opened by the header's "Menu principal" button below 1024 px.
export function MenuModules(p: PropsMenu) {
  return (
    <>
      <div class="mirelo-voile-menu" onClick={p.onFermer} aria-hidden="true" />
      <nav class="mirelo-menu mirelo-menu-modules" id="menu-modules" aria-label="Menu principal" data-testid="menu-modules">
        <h2>Navigation</h2>
        <ul>
          <EntreeEcran p={p} ecran="accueil" icone="dashboard" libelle="Tableau de bord" />
        </ul>
        <h2>Modules métier</h2>
        <ul>
          {MODULES.map((m) => (
            <EntreeModule key={m.id} p={p} module={m} />
          ))}
        </ul>
        <h2>Administration &amp; Outils</h2>
        <ul>
          <EntreeEcran p={p} ecran="parametres" icone="parametres" libelle="Paramètres" />
          <EntreeEcran p={p} ecran="equipe" icone="equipe" libelle="Équipe & Wi-Fi" />
          <EntreeEcran p={p} ecran="journal" icone="journal" libelle="Journal SHA-256" />
          <EntreeEcran p={p} ecran="formation" icone="formation" libelle="Formation" />
          <EntreeEcran p={p} ecran="aide" icone="aide" libelle="Aide interactive" />
          <EntreeEcran p={p} ecran="apropos" icone="info" libelle="À propos" />
        </ul>
        <h2>Session &amp; Affichage</h2>
        <ul>
          <EntreesSession p={p} libelleVerrouiller="Verrouiller la session" />
        </ul>
      </nav>
    </>
  );
}

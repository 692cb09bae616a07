import { MODULES } from '../model/definitions';
import { EntreeEcran, EntreeModule, EntreesSession } from './EntreeMenu';
import type { PropsMenu } from './proprietes';

// The panel opened by the bottom bar's "Plus" button on phones: what the three module buttons leave out.
export function MenuPlus(p: PropsMenu) {
  return (
    <>
      <div class="mirelo-voile-menu" onClick={p.onFermer} aria-hidden="true" />
      <nav class="mirelo-menu mirelo-menu-plus" id="menu-plus" aria-label="Menu Plus" data-testid="menu-plus">
        <h2>Autres modules</h2>
        <ul>
          {MODULES.slice(3).map((m) => (
            <EntreeModule key={m.id} p={p} module={m} />
          ))}
        </ul>
        <h2>Administration &amp; Outils</h2>
        <ul>
          <EntreeEcran p={p} ecran="accueil" icone="dashboard" libelle="Tableau de bord" />
          <EntreeEcran p={p} ecran="parametres" icone="parametres" libelle="Paramètres" />
          <EntreeEcran p={p} ecran="equipe" icone="equipe" libelle="Équipe & Wi-Fi" />
          <EntreeEcran p={p} ecran="journal" icone="journal" libelle="Audit SHA-256" />
          <EntreeEcran p={p} ecran="formation" icone="formation" libelle="Formation" />
          <EntreeEcran p={p} ecran="aide" icone="aide" libelle="Aide" />
          <EntreeEcran p={p} ecran="apropos" icone="info" libelle="À propos" />
        </ul>
        <h2>Affichage &amp; Session</h2>
        <ul>
          <EntreesSession p={p} libelleVerrouiller="Verrouiller" />
        </ul>
      </nav>
    </>
  );
}

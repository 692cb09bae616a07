import { MODULES } from '../model/definitions';
import type { IdEcran } from './ecrans';
import type { NomIcone } from '../model/icones';
import { ecranAutorise } from './navigation';
import { Icone } from '../core/Icone';
import { estActif, type PropsNavigation } from './proprietes';

function Entree({
  icone,
  libelle,
  titre,
  testId,
  actif,
  onClick,
}: {
  icone: NomIcone;
  libelle: string;
  titre?: string;
  testId: string;
  actif: boolean;
  onClick: () => void;
}) {
  return (
    <li>
      <button
        type="button"
        class="mirelo-entree-laterale"
        title={titre}
        aria-current={actif ? 'page' : undefined}
        data-testid={testId}
        onClick={onClick}
      >
        <Icone nom={icone} taille={22} />
        <span>{libelle}</span>
      </button>
    </li>
  );
}

// From 640 px: narrow with short labels below 1024 px, full labels above.
export function BarreLaterale(p: PropsNavigation & { large: boolean }) {
  const ecran = (id: IdEcran, icone: NomIcone, libelle: string) =>
    ecranAutorise(id, p.ctx) && (
      <Entree
        icone={icone}
        libelle={libelle}
        testId={`nav-${id}`}
        actif={estActif(p, id)}
        onClick={() => p.onEcran(id)}
      />
    );
  return (
    <nav class="mirelo-barre-laterale" aria-label="Navigation latérale" data-testid="barre-laterale">
      <ul>
        {ecran('accueil', 'accueil', 'Accueil')}
        {MODULES.map((m) => (
          <Entree
            key={m.id}
            icone={m.icone}
            libelle={p.large ? m.nom : (m.nomCourt ?? m.nom)}
            titre={m.nom}
            testId={`nav-module-${m.id}`}
            actif={estActif(p, 'module', m.id)}
            onClick={() => p.onModule(m.id)}
          />
        ))}
        {ecran('equipe', 'equipe', 'Équipe')}
        {ecran('journal', 'journal', 'Audit')}
        {ecran('formation', 'formation', 'Formation')}
        {ecran('aide', 'aide', 'Aide')}
        {ecran('apropos', 'info', 'À propos')}
      </ul>
    </nav>
  );
}

// The project page's two small charts, drawn as SVG bars. Each is an image named by the same figures
// that its legend shows, so that a screen reader hears them and a printout keeps them.
import type { Somme } from '../core/formats';
import { formaterMontant } from '../core/formats';

interface Barre {
  libelle: string;
  valeur: Somme;
  classe: string;
}

const LARGEUR = 300;
const HAUTEUR_BARRE = 18;
const ECART = 10;

/** Horizontal bars on one scale: the largest value takes the whole width. */
function Barres({ titre, barres, devise, testId }: { titre: string; barres: Barre[]; devise: string; testId: string }) {
  const max = Math.max(...barres.map((b) => Number(b.valeur)), 0);
  const hauteur = barres.length * (HAUTEUR_BARRE + ECART) - ECART;
  const description = barres.map((b) => `${b.libelle} : ${formaterMontant(b.valeur, devise)}`).join(', ');
  return (
    <figure class="mirelo-graphique" data-testid={testId}>
      <svg
        role="img"
        aria-label={`${titre} — ${description}`}
        viewBox={`0 0 ${LARGEUR} ${hauteur}`}
        preserveAspectRatio="none"
        width="100%"
        height={hauteur}
      >
        {barres.map((b, i) => {
          const largeur = max > 0 ? Math.max(0, (Number(b.valeur) / max) * LARGEUR) : 0;
          const y = i * (HAUTEUR_BARRE + ECART);
          return (
            <g key={b.libelle}>
              <rect class="mirelo-graphique-fond" x={0} y={y} width={LARGEUR} height={HAUTEUR_BARRE} rx={3} />
              <rect class={b.classe} x={0} y={y} width={largeur} height={HAUTEUR_BARRE} rx={3} />
            </g>
          );
        })}
      </svg>
      <figcaption>
        <dl class="mirelo-graphique-legende">
          {barres.map((b) => (
            <div key={b.libelle}>
              <dt>
                <span class={`mirelo-graphique-puce ${b.classe}`} aria-hidden="true" />
                {b.libelle}
              </dt>
              <dd>{formaterMontant(b.valeur, devise)}</dd>
            </div>
          ))}
        </dl>
      </figcaption>
    </figure>
  );
}

export function GraphiqueBudget(p: { prevu: Somme; paye: Somme; reste: Somme; devise: string }) {
  return (
    <Barres
      titre="Budget du projet"
      testId="graphique-budget"
      devise={p.devise}
      barres={[
        { libelle: 'Prévu', valeur: p.prevu, classe: 'mirelo-barre-prevu' },
        { libelle: 'Payé', valeur: p.paye, classe: 'mirelo-barre-paye' },
        { libelle: 'Reste à payer', valeur: p.reste, classe: 'mirelo-barre-reste' },
      ]}
    />
  );
}

export function GraphiqueEpargne(p: { total: Somme; cible: number; devise: string }) {
  return (
    <Barres
      titre="Épargne du projet"
      testId="graphique-epargne"
      devise={p.devise}
      barres={[
        { libelle: 'Épargne cumulée', valeur: p.total, classe: 'mirelo-barre-paye' },
        { libelle: 'Budget cible', valeur: p.cible, classe: 'mirelo-barre-prevu' },
      ]}
    />
  );
}

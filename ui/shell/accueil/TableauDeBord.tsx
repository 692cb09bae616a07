import './accueil.css';
import { useState } from 'preact/hooks';
import { libelleRole } from '../../model/roles';
import { MODULES } from '../../model/definitions';
import type { AFaire } from '../../core/echeances';
import { Icone } from '../../core/Icone';
import type { ProjetEnCours } from '../../core/projet';
import { BlocAFaire } from './BlocAFaire';
import { BlocProjets } from './BlocProjets';
import { type TablesLues, useAccueil } from './lectureAFaire';

export interface PropsTableauDeBord {
  nomOrganisme: string;
  nomPays: string;
  devise: string;
  nomUtilisateur: string;
  role: string;
  compteurs: Readonly<Record<string, number>>;
  telephone: boolean;
  /** Offered only on the owner's device to a user who may write. */
  peutChargerExemples: boolean;
  /** A user who may write is invited to create the first project. */
  peutCreer: boolean;
  /** Due lines of the records of the current mode; null while they are read. */
  aFaire: AFaire | null;
  erreurAFaire?: string | null;
  /** Projects not finished, each opening its page; none while they are read. */
  projets?: readonly ProjetEnCours[];
  onChargerExemples: () => Promise<void>;
  onOuvrirModule: (moduleId: string) => void;
  onOuvrirFiche: (moduleId: string, id: string) => void;
  onOuvrirProjet: (id: string) => void;
  onCreerProjet: () => void;
  onOuvrirAide: () => void;
}

const nombreEcheances = (a: AFaire) => a.retard.length + a.sept.length + a.trente.length;

export function totalCompteurs(compteurs: Readonly<Record<string, number>>): number {
  return MODULES.reduce((total, m) => total + (compteurs[m.id] ?? 0), 0);
}

export function TableauDeBord(p: PropsTableauDeBord) {
  const [chargement, setChargement] = useState(false);
  const [erreur, setErreur] = useState<string | null>(null);
  const total = totalCompteurs(p.compteurs);

  async function charger() {
    setChargement(true);
    setErreur(null);
    try {
      await p.onChargerExemples();
    } catch (e) {
      setErreur(`Chargement des exemples impossible : ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setChargement(false);
    }
  }

  return (
    <div class="mirelo-tableau-bord" data-testid="tableau-de-bord">
      <div class="mirelo-tableau-bord-titre">
        <h1 data-testid="titre-tableau-de-bord">Tableau de bord — {p.nomOrganisme}</h1>
        {p.telephone ? (
          <ul class="mirelo-puces" data-testid="ligne-session" aria-label="Session">
            <li>{p.nomPays}</li>
            <li>{p.devise}</li>
            <li>
              <b>{p.nomUtilisateur}</b> ({libelleRole(p.role)})
            </li>
          </ul>
        ) : (
          <p class="mirelo-ligne-session" data-testid="ligne-session">
            {p.nomPays} · {p.devise} · Session : <b>{p.nomUtilisateur}</b> ({libelleRole(p.role)})
          </p>
        )}
      </div>

      {total === 0 && (
        <section class="mirelo-carte mirelo-bienvenue" aria-labelledby="titre-bienvenue" data-testid="bienvenue">
          <h2 id="titre-bienvenue">Bienvenue : par où commencer ?</h2>
          <p>
            {!p.peutCreer
              ? 'Aucun enregistrement pour le moment. Voici à quoi sert chaque module.'
              : p.peutChargerExemples
                ? 'Créez votre premier projet, ou chargez des exemples pour découvrir chaque module.'
                : 'Créez votre premier projet pour commencer.'}
          </p>
          {(p.peutCreer || p.peutChargerExemples) && (
            <div class="mirelo-actions">
              {p.peutCreer && (
                <button
                  type="button"
                  class="mirelo-bouton mirelo-bouton-principal"
                  onClick={p.onCreerProjet}
                  data-testid="bouton-premier-projet"
                >
                  <Icone nom="ajouter" />
                  Créer mon premier projet
                </button>
              )}
              {p.peutChargerExemples && (
                <button
                  type="button"
                  class="mirelo-bouton"
                  onClick={charger}
                  disabled={chargement}
                  data-testid="bouton-charger-exemples"
                >
                  <Icone nom="ajouter" />
                  Charger des exemples (5 modules)
                </button>
              )}
            </div>
          )}
          <ul class="mirelo-usages-modules" data-testid="usages-modules">
            {MODULES.map((m) => (
              <li key={m.id}>
                <b>{p.telephone ? (m.nomCourt ?? m.nom) : m.nom}</b> : {m.presentation}
              </li>
            ))}
          </ul>
        </section>
      )}
      <div class="mirelo-actions">
        <button type="button" class="mirelo-bouton" onClick={p.onOuvrirAide} data-testid="bouton-guide">
          <Icone nom="aide" />
          Guide interactif
        </button>
      </div>
      {erreur && (
        <p class="mirelo-info mirelo-info-erreur" role="alert">
          {erreur}
        </p>
      )}

      {/* On an empty install the block shows only once something is due (training records). */}
      {(total > 0 || p.erreurAFaire || (p.aFaire && nombreEcheances(p.aFaire) > 0)) && (
        <BlocAFaire aFaire={p.aFaire} erreur={p.erreurAFaire} telephone={p.telephone} onOuvrir={p.onOuvrirFiche} />
      )}
      {p.projets && p.projets.length > 0 && <BlocProjets projets={p.projets} onOuvrir={p.onOuvrirProjet} />}

      <div class="mirelo-cartes-chiffres">
        <section class="mirelo-carte mirelo-carte-chiffre" data-testid="carte-total-enregistrements">
          <h2>Total enregistrements</h2>
          <p class="mirelo-chiffre">{total}</p>
        </section>
        <section class="mirelo-carte mirelo-carte-chiffre" data-testid="carte-modules-integres">
          <h2>Modules intégrés</h2>
          <p class="mirelo-chiffre">{MODULES.length}</p>
        </section>
      </div>

      <section class="mirelo-carte" aria-labelledby="titre-acces-rapide" data-testid="acces-rapide">
        <h2 id="titre-acces-rapide">Accès rapide aux cinq modules</h2>
        <div class="mirelo-grille-modules">
          {MODULES.map((m) => (
            <button
              type="button"
              key={m.id}
              class="mirelo-acces-module"
              onClick={() => p.onOuvrirModule(m.id)}
              data-testid={`acces-module-${m.id}`}
            >
              <Icone nom={m.icone} taille={24} />
              <span class="mirelo-acces-module-nom">{p.telephone ? (m.nomCourt ?? m.nom) : m.nom}</span>
              <span class="mirelo-badge" data-testid={`compteur-${m.id}`}>
                {p.compteurs[m.id] ?? 0}
              </span>
            </button>
          ))}
        </div>
      </section>
    </div>
  );
}

/** The dashboard with its due lines and projects read from the records of the current mode. */
export function Accueil(
  p: Omit<PropsTableauDeBord, 'aFaire' | 'erreurAFaire' | 'projets'> & {
    formation: boolean;
    tablesExternes?: TablesLues;
    /** Changes whenever records may have changed. */
    versionDonnees: unknown;
  },
) {
  const { accueil, erreur } = useAccueil(p.formation, p.tablesExternes, p.versionDonnees);
  return <TableauDeBord {...p} aFaire={accueil?.aFaire ?? null} projets={accueil?.projets} erreurAFaire={erreur} />;
}

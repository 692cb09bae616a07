import { useState } from 'preact/hooks';
import { libelleRole } from '../../model/roles';
import { MODULES } from '../../model/definitions';
import { Icone } from '../../core/Icone';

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
  onChargerExemples: () => Promise<void>;
  onOuvrirModule: (moduleId: string) => void;
  onOuvrirAide: () => void;
}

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

      <div class="mirelo-actions">
        {total === 0 && p.peutChargerExemples && (
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-principal"
            onClick={charger}
            disabled={chargement}
            data-testid="bouton-charger-exemples"
          >
            <Icone nom="ajouter" />
            Charger des exemples (5 modules)
          </button>
        )}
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

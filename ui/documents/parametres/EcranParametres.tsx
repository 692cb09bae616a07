// Settings screen: organisation identity, document visuals, display of forms and example data.
import '../../core/formulaire.css';
import './parametres.css';
import { useRef, useState } from 'preact/hooks';
import type { PreferencesAffichage } from '../../core/preferences';
import { enregistrerIdentite, MESSAGE_IDENTITE_ENREGISTREE } from '../identite';
import type { StructureOrganisation } from '../organisation';
import { CarteAffichage } from './CarteAffichage';
import { CarteIdentite } from './CarteIdentite';
import { CarteVisuels } from './CarteVisuels';

export interface ProprietesEcranParametres {
  /** The shell's in-memory identity. */
  structure: StructureOrganisation;
  /** Replaces the shell's in-memory identity (typing, saves, imports). */
  onStructure: (structure: StructureOrganisation) => void;
  /** `identifiant` of the signed-in account, written in the journal. */
  acteur: string;
  telephone: boolean;
  /** Display preferences of forms; the shell applies and stores what onPreferences gives. */
  preferences: PreferencesAffichage;
  onPreferences: (preferences: PreferencesAffichage) => void;
  /** Example data was generated or erased: the shell refreshes its counters. */
  onExemplesModifies: () => void;
  /** Given while the LAN server runs: publishes a fresh snapshot after a save. */
  publierSnapshot?: () => Promise<unknown>;
}

/** The one information line of the screen. */
export interface MessageParametres {
  texte: string;
  erreur?: boolean;
}

const ANCRES = [
  ['Identité', 'param-identite'],
  ['Visuels A4', 'param-visuels'],
  ['Affichage', 'param-affichage'],
] as const;

export function EcranParametres(p: ProprietesEcranParametres) {
  const [message, setMessage] = useState<MessageParametres | null>(null);
  // Reads and saves finish after later typing: they build on the latest identity, not the one
  // of the render that started them.
  const courante = useRef(p.structure);
  courante.current = p.structure;

  function modifier(changement: (s: StructureOrganisation) => StructureOrganisation): StructureOrganisation {
    const suivante = changement(courante.current);
    courante.current = suivante;
    p.onStructure(suivante);
    return suivante;
  }

  async function enregistrer(
    changement: (s: StructureOrganisation) => StructureOrganisation,
    texte = MESSAGE_IDENTITE_ENREGISTREE,
  ) {
    const structure = modifier(changement);
    // A failed write shows nothing, so no earlier message may pass for its success.
    setMessage(null);
    if (!(await enregistrerIdentite(structure, p.acteur))) return;
    setMessage({ texte });
    await p.publierSnapshot?.().catch(() => {});
  }

  return (
    <section class="mirelo-formulaire" data-testid="ecran-parametres" aria-labelledby="titre-parametres">
      <h1 id="titre-parametres" class="mirelo-parametres-titre">
        Paramètres
      </h1>
      {p.telephone && (
        <nav class="mirelo-parametres-ancres" aria-label="Sections des paramètres">
          {ANCRES.map(([libelle, ancre]) => (
            <a key={ancre} href={`#${ancre}`}>
              {libelle}
            </a>
          ))}
        </nav>
      )}
      {message && (
        <div
          class={`mirelo-info mirelo-parametres-message${message.erreur ? ' mirelo-info-erreur' : ''}`}
          role="status"
          data-testid="message-parametres"
        >
          <span>{message.texte}</span>
          <button type="button" class="mirelo-bouton-icone" onClick={() => setMessage(null)}>
            Fermer
          </button>
        </div>
      )}
      <CarteIdentite
        structure={p.structure}
        onModifier={modifier}
        onEnregistrer={() => enregistrer((s) => s)}
      />
      <CarteVisuels structure={p.structure} onEnregistrer={enregistrer} onMessage={setMessage} />
      <CarteAffichage
        acteur={p.acteur}
        telephone={p.telephone}
        preferences={p.preferences}
        onPreferences={p.onPreferences}
        onExemplesModifies={p.onExemplesModifies}
        onMessage={setMessage}
      />
    </section>
  );
}

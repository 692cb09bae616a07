// Settings screen: organisation identity, document visuals, document orientations, due-date reminders,
// display of forms and example data.
import '../core/formulaire.css';
import './parametres.css';
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { PreferencesAffichage } from '../core/preferences';
import {
  enregistrerIdentite,
  identiteAvecModifications,
  identiteModifiee,
  lireMontantsEnregistres,
  MESSAGE_ECHEC_ENREGISTREMENT,
  MESSAGE_IDENTITE_ENREGISTREE,
  type ModificationsIdentite,
  type StructureOrganisation,
  texteChangementDevise,
  verifierIdentite,
} from '../documents';
import { CarteAffichage } from './CarteAffichage';
import { CarteIdentite } from './CarteIdentite';
import { CarteOrientation } from './CarteOrientation';
import { CarteRappels } from './CarteRappels';
import { CarteVisuels } from './CarteVisuels';
import { ModaleChangementDevise } from './ModaleChangementDevise';

export interface ProprietesEcranParametres {
  /** The shell's in-memory identity. */
  structure: StructureOrganisation;
  /** Replaces the shell's in-memory identity once a save has stored it. */
  onStructure: (structure: StructureOrganisation) => void;
  /** Whether the identity form holds unsaved edits: the shell then guards navigation away. */
  onModifie?: (modifie: boolean) => void;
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
  /** The backup and sync controls of the display card, composed by the shell; they report on the message line. */
  sauvegarde?: (onMessage: (message: MessageParametres) => void) => ComponentChildren;
}

/** The one information line of the screen. */
export interface MessageParametres {
  texte: string;
  erreur?: boolean;
}

const ANCRES = [
  ['Identité', 'param-identite'],
  ['Visuels A4', 'param-visuels'],
  ['Orientation', 'param-orientation'],
  ['Affichage', 'param-affichage'],
] as const;

export function EcranParametres(p: ProprietesEcranParametres) {
  const [message, setMessage] = useState<MessageParametres | null>(null);
  // The identity form's unsaved edits: the rest of the application sees them only once saved.
  const [modifications, setModifications] = useState<ModificationsIdentite>({});
  // The question asked before a new currency relabels stored amounts, with the save it holds back.
  const [changementDevise, setChangementDevise] = useState<{ texte: string; confirmer: () => void } | null>(null);
  const modifiee = identiteModifiee(p.structure, modifications);
  const surModifie = useRef(p.onModifie);
  surModifie.current = p.onModifie;
  // Reported in the same commit, so a click right after a save is not guarded.
  useLayoutEffect(() => surModifie.current?.(modifiee), [modifiee]);

  // Saves run one after the other, each on the identity the previous one stored, so two quick
  // clicks never store the older identity last.
  const courante = useRef(p.structure);
  courante.current = p.structure;
  const fileEnregistrements = useRef<Promise<unknown>>(Promise.resolve());

  function enregistrer(
    changement: (s: StructureOrganisation) => StructureOrganisation,
    texte = MESSAGE_IDENTITE_ENREGISTREE,
  ): Promise<boolean> {
    const suite = fileEnregistrements.current.then(async () => {
      const structure = changement(courante.current);
      // The applied identity changes only once stored: a failure leaves documents and amounts as they were.
      if (!(await enregistrerIdentite(structure, p.acteur, courante.current.devise))) {
        setMessage({ texte: MESSAGE_ECHEC_ENREGISTREMENT, erreur: true });
        return false;
      }
      courante.current = structure;
      p.onStructure(structure);
      setMessage({ texte });
      await p.publierSnapshot?.().catch(() => {});
      return true;
    });
    // A save that throws must not stop the ones queued after it.
    fileEnregistrements.current = suite.catch(() => {});
    return suite;
  }

  async function enregistrerFormulaire() {
    const enregistrees = modifications;
    const identite = identiteAvecModifications(courante.current, enregistrees);
    const refus = verifierIdentite(identite);
    if (refus) {
      setMessage({ texte: refus, erreur: true });
      return;
    }
    const confirmer = async () => {
      setChangementDevise(null);
      if (await enregistrer((s) => identiteAvecModifications(s, enregistrees))) {
        // Edits typed while the save ran stay a draft.
        setModifications((m) => (m === enregistrees ? {} : m));
      }
    };
    const ancienne = courante.current.devise;
    if (identite.devise !== ancienne) {
      // Amounts are never converted: a new label over stored figures is asked for, not done silently.
      const montants = await lireMontantsEnregistres().catch(() => null);
      if (montants === null || montants.fiches > 0) {
        const texte = montants
          ? texteChangementDevise(montants, ancienne, identite.devise)
          : `Les montants enregistrés ne seront pas convertis : ils s'afficheront en ${identite.devise}.`;
        setChangementDevise({ texte, confirmer });
        return;
      }
    }
    await confirmer();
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
        identite={identiteAvecModifications(p.structure, modifications)}
        modifiee={modifiee}
        onModifier={(champs) => setModifications((m) => ({ ...m, ...champs }))}
        onEnregistrer={enregistrerFormulaire}
      />
      <CarteVisuels structure={p.structure} onEnregistrer={enregistrer} onMessage={setMessage} />
      <CarteOrientation onMessage={setMessage} />
      <CarteRappels onMessage={setMessage} />
      <CarteAffichage
        acteur={p.acteur}
        telephone={p.telephone}
        preferences={p.preferences}
        onPreferences={p.onPreferences}
        onExemplesModifies={p.onExemplesModifies}
        onMessage={setMessage}
        sauvegarde={p.sauvegarde?.(setMessage)}
      />
      {changementDevise && (
        <ModaleChangementDevise
          texte={changementDevise.texte}
          onAnnuler={() => setChangementDevise(null)}
          onConfirmer={changementDevise.confirmer}
        />
      )}
    </section>
  );
}

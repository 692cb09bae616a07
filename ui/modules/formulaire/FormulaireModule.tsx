// The module form: creates or edits one record of any module from its definition alone.
import { type RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { ecouterRaccourcis } from '../../core/raccourcis';
import { droitsDuRole } from '../../model/roles';
import { type Fenetre, useFenetre } from '../../core/fenetre';
import type { FicheModule } from '../../core/fiches';
import { type DefinitionChamp, type DefinitionModule, moduleParTable, type Valeurs } from '../../model/definitions';
import {
  champsAffiches,
  cleBrouillon,
  type DispositionFormulaire,
  dispositionDeDepart,
  dispositionPlusEtroite,
  ecrireBrouillon,
  ficheAEnregistrer,
  lireBrouillon,
  MESSAGE_CREATION_REUSSIE,
  MESSAGE_ENREGISTREMENT_REFUSE,
  MESSAGE_MODIFICATIONS_ENREGISTREES,
  MESSAGE_NON_APPLIQUE,
  modifierValeur,
  rangeesDisposition,
  supprimerBrouillon,
  validerFormulaire,
  valeursEdition,
  valeursNouvelleFiche,
  versionDeBase,
} from '../formulaire';
import { libelleEnregistrement, valeurEntiere } from '../liste';
import { ChampFormulaire } from './ChampFormulaire';
import { CreationRapide } from './CreationRapide';
import { enregistrerDepuisFormulaire, type MutationExterne } from './enregistrement';
import { ModaleQuitterFormulaire } from './ModaleQuitterFormulaire';
import '../../core/formulaire.css';

export type { MutationExterne } from './enregistrement';

export interface PropsFormulaireModule {
  definition: DefinitionModule;
  fiche: FicheModule | null; // null = new record
  utilisateur: string;
  role: string;
  devise: string;
  formation: boolean;
  tablesReference: Readonly<Record<string, readonly Valeurs[]>>; // records of referenced stores (suggestions)
  mutationExterne?: MutationExterne; // collaborator mode
  /**
   * Saved: the screen reloads, shows the message, back to the list. Also called without `fiche` after a
   * version conflict, which abandons the form with its message. `precedente`: the record as it was
   * before a save that changed it, for undo.
   */
  onEnregistre: (r: { message: string; fiche?: Valeurs; precedente?: Valeurs }) => void;
  onFermer: () => void; // left without saving (after the unsaved-changes dialog)
  onModifie: (modifie: boolean) => void; // dirty flag
  onEntrainer: () => void; // "S'entraîner sur ce formulaire"
  onDonneesModifiees: () => void; // quick-create wrote a record: reload lists, counters
}

function stockageLocal(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// A label, or a date, amount or code, that its box cuts (the date field's hidden native picker aside).
const CONTENUS_ENTIERS = ".mirelo-formulaire-libelle label, .mirelo-formulaire-champ-entier input:not([type='date'])";
const contenuCoupe = (racine: HTMLElement) =>
  [...racine.querySelectorAll<HTMLElement>(CONTENUS_ENTIERS)].some((e) => e.scrollWidth > e.clientWidth + 1);

/**
 * The form's columns follow its own width, not the window's: the widest disposition that width allows
 * is drawn, then a narrower one while anything is cut. Where the width cannot be read, the window decides.
 */
function useDisposition(racine: RefObject<HTMLElement | null>, fenetre: Fenetre): DispositionFormulaire {
  const [essai, setEssai] = useState<{ largeur: number; disposition: DispositionFormulaire }>({
    largeur: 0,
    disposition: 'larges',
  });
  const fenetreCourante = useRef(fenetre);
  fenetreCourante.current = fenetre;
  // Widest width at which each disposition was seen cut: it is not tried again at that width or less,
  // so a scroll bar that comes and goes with the form's height cannot make the layout swing.
  const coupees = useRef<Partial<Record<DispositionFormulaire, number>>>({});
  useLayoutEffect(() => {
    const boite = racine.current;
    if (!boite) return undefined;
    const mesurer = () => {
      const largeur = Math.round(boite.getBoundingClientRect().width);
      setEssai((e) => {
        if (e.largeur === largeur) return e;
        let disposition: DispositionFormulaire | null = dispositionDeDepart(largeur, fenetreCourante.current);
        while (disposition && (coupees.current[disposition] ?? 0) >= largeur) disposition = dispositionPlusEtroite(disposition);
        return { largeur, disposition: disposition ?? 'une' };
      });
    };
    mesurer();
    if (typeof ResizeObserver !== 'function') return undefined;
    const observateur = new ResizeObserver(mesurer);
    observateur.observe(boite);
    return () => observateur.disconnect();
  }, []);
  // Before the paint: the user never sees the cut step.
  useLayoutEffect(() => {
    const boite = racine.current;
    if (!boite || !(essai.largeur > 0) || !contenuCoupe(boite)) return;
    coupees.current[essai.disposition] = Math.max(coupees.current[essai.disposition] ?? 0, essai.largeur);
    const plusEtroite = dispositionPlusEtroite(essai.disposition);
    if (plusEtroite) setEssai((e) => (e === essai ? { ...e, disposition: plusEtroite } : e));
  }, [essai]);
  return essai.largeur > 0 ? essai.disposition : dispositionDeDepart(0, fenetre);
}

export function FormulaireModule(props: PropsFormulaireModule) {
  const { definition, fiche, devise } = props;
  const idEdition = fiche?.id;
  const cleDraft = cleBrouillon(definition.id, props.formation);
  const peutEcrire = droitsDuRole(props.role).peutEcrire;

  const [valeurs, setValeurs] = useState<Valeurs>(() =>
    fiche ? valeursEdition(definition, fiche) : valeursNouvelleFiche(definition, lireBrouillon(stockageLocal(), cleDraft)),
  );
  // Read synchronously by changes that follow each other before a render.
  const valeursCourantes = useRef(valeurs);
  // Fixed when the form opens: a fresher copy of the record handed in later must not hide a conflict.
  const [baseVersion] = useState(() => (fiche ? versionDeBase(fiche) : undefined));
  const [erreurs, setErreurs] = useState<Record<string, string>>({});
  const [modifie, setModifie] = useState(false);
  const [modaleQuitter, setModaleQuitter] = useState(false);
  const [creationRapide, setCreationRapide] = useState<{ cle: string; cible: DefinitionModule } | null>(null);
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);
  // Counts refused saves: each one brings the first field in error into view.
  const [refus, setRefus] = useState(0);
  const enregistrementEnCours = useRef(false);
  const fenetre = useFenetre();
  const racine = useRef<HTMLDivElement>(null);
  const disposition = useDisposition(racine, fenetre);

  const changer = (cle: string, valeur: unknown) => {
    const suivantes = modifierValeur(definition, valeursCourantes.current, cle, valeur);
    valeursCourantes.current = suivantes;
    setValeurs(suivantes);
    if (!modifie) {
      setModifie(true);
      props.onModifie(true);
    }
    ecrireBrouillon(stockageLocal(), cleDraft, suivantes, idEdition);
    if (erreurs[cle]) setErreurs(({ [cle]: _corrigee, ...autres }) => autres);
  };

  const quitter = (force = false) => {
    if (modifie && !force) {
      setModaleQuitter(true);
      return;
    }
    props.onModifie(false);
    props.onFermer();
  };

  const enregistrer = async () => {
    // A second press while the first save runs would create the record twice.
    if (enregistrementEnCours.current) return;
    if (!peutEcrire) {
      setMessage(MESSAGE_ENREGISTREMENT_REFUSE);
      setModaleQuitter(false);
      return;
    }
    const courantes = valeursCourantes.current;
    const fautes = validerFormulaire(definition, courantes);
    setErreurs(fautes);
    if (Object.keys(fautes).length > 0) {
      setModaleQuitter(false);
      setRefus((n) => n + 1);
      return;
    }
    enregistrementEnCours.current = true;
    setEnCours(true);
    const issue = await enregistrerDepuisFormulaire({
      definition,
      fiche: ficheAEnregistrer(definition, courantes, idEdition),
      baseVersion,
      avant: fiche ?? undefined,
      utilisateur: props.utilisateur,
      formation: props.formation,
      mutationExterne: props.mutationExterne,
    });
    enregistrementEnCours.current = false;
    setEnCours(false);
    setModaleQuitter(false);
    if (!issue.ok) {
      const texte = issue.message || MESSAGE_NON_APPLIQUE;
      if (issue.conflit) {
        // The other version wins until the user chooses in the conflict dialog: the form is abandoned.
        props.onModifie(false);
        props.onEnregistre({ message: texte });
      } else {
        setMessage(texte);
      }
      return;
    }
    if (!idEdition) supprimerBrouillon(stockageLocal(), cleDraft);
    props.onModifie(false);
    props.onEnregistre({
      message: issue.message || (idEdition ? MESSAGE_MODIFICATIONS_ENREGISTREES : MESSAGE_CREATION_REUSSIE),
      fiche: issue.record,
      precedente: issue.precedente,
    });
  };

  // After the render, so that it comes after a closing dialog handed the focus back to its opener.
  useEffect(() => {
    if (refus === 0) return;
    const premier = champsAffiches(definition, valeursCourantes.current).find((c) => erreurs[c.cle]);
    const controle = premier && document.getElementById(`f-${premier.cle}`);
    if (!controle) return;
    controle.focus({ preventScroll: true });
    // Centred: a field at the very top or bottom would sit under the header or the bottom bar.
    controle.scrollIntoView?.({ block: 'center' });
  }, [refus]);

  // Back: the form's dialogs close first, then the form itself is left.
  const surRetour = useRef(() => {});
  surRetour.current = () => {
    if (modaleQuitter) setModaleQuitter(false);
    else if (creationRapide) setCreationRapide(null);
    else quitter();
  };
  useEffect(() => {
    const ecouter = (e: Event) => {
      e.preventDefault();
      surRetour.current();
    };
    window.addEventListener('mirelo-back-module', ecouter);
    return () => window.removeEventListener('mirelo-back-module', ecouter);
  }, []);

  // Ctrl+S saves, from any field of the form.
  const enregistrerRef = useRef(enregistrer);
  enregistrerRef.current = enregistrer;
  useEffect(
    () =>
      ecouterRaccourcis((action) => {
        if (action !== 'enregistrer') return false;
        void enregistrerRef.current();
        return true;
      }),
    [],
  );

  const champs = champsAffiches(definition, valeurs);
  const parCle = new Map(champs.map((c) => [c.cle, c]));

  const boutonCreationRapide = (champ: DefinitionChamp) => {
    const cible = champ.reference ? moduleParTable(champ.reference) : undefined;
    if (!cible || !peutEcrire) return undefined;
    const titre = `Créer rapidement : ${cible.objetCentral}`;
    return (
      <button
        type="button"
        class="mirelo-bouton mirelo-formulaire-creation-rapide"
        title={titre}
        aria-label={titre}
        data-testid={`bouton-creation-rapide-${champ.cle}`}
        onClick={() => setCreationRapide({ cle: champ.cle, cible })}
      >
        +
      </button>
    );
  };

  const suggestions = (champ: DefinitionChamp) => {
    const fiches = champ.reference ? (props.tablesReference[champ.reference] ?? []) : [];
    return [...new Set(fiches.map(libelleEnregistrement).filter((l) => l !== ''))];
  };

  return (
    <div
      ref={racine}
      class={`mirelo-formulaire mirelo-formulaire-${disposition}`}
      data-testid="formulaire-module"
      data-disposition={disposition}
    >
      <form
        noValidate
        aria-labelledby="mirelo-formulaire-titre"
        onSubmit={(e) => {
          e.preventDefault();
          void enregistrer();
        }}
      >
        <div class="mirelo-formulaire-entete">
          <h2 id="mirelo-formulaire-titre" data-testid="titre-formulaire">
            {idEdition ? 'Modifier' : 'Enregistrer'} — {definition.objetCentral}
          </h2>
          {!idEdition && !props.formation && (
            <button type="button" class="mirelo-bouton" data-testid="bouton-entrainer" onClick={props.onEntrainer}>
              S'entraîner sur ce formulaire
            </button>
          )}
        </div>
        {rangeesDisposition(champs, disposition, fenetre.telephone, devise).map((rangee) => (
          <div key={rangee[0].cle} class="mirelo-formulaire-rangee">
            {rangee.map(({ cle, largeur }) => {
              const champ = parCle.get(cle) as DefinitionChamp;
              return (
                <div
                  key={cle}
                  class={valeurEntiere(champ) ? 'mirelo-formulaire-champ mirelo-formulaire-champ-entier' : 'mirelo-formulaire-champ'}
                  style={{ '--mirelo-largeur-champ': `${largeur}%` }}
                  data-largeur={largeur}
                >
                  <ChampFormulaire
                    champ={champ}
                    idSaisie={`f-${cle}`}
                    testId={`champ-${cle}`}
                    valeur={valeurs[cle]}
                    devise={devise}
                    erreur={erreurs[cle]}
                    avecVide
                    suggestions={champ.type === 'reference' ? suggestions(champ) : undefined}
                    action={champ.type === 'reference' ? boutonCreationRapide(champ) : undefined}
                    onChange={(valeur) => changer(cle, valeur)}
                  />
                </div>
              );
            })}
          </div>
        ))}
        {message && (
          <p class="mirelo-formulaire-message" role="status" data-testid="message-formulaire">
            {message}
          </p>
        )}
        <div class="mirelo-formulaire-actions">
          <button type="button" class="mirelo-bouton" data-testid="bouton-annuler-formulaire" onClick={() => quitter()}>
            Annuler
          </button>
          <button
            type="submit"
            class="mirelo-bouton mirelo-bouton-principal"
            data-testid="bouton-enregistrer"
            disabled={enCours}
          >
            {idEdition ? 'Mettre à jour' : 'Enregistrer'}
          </button>
        </div>
      </form>
      {modaleQuitter && (
        <ModaleQuitterFormulaire
          enCours={enCours}
          onContinuer={() => setModaleQuitter(false)}
          onAbandonner={() => quitter(true)}
          onEnregistrer={() => void enregistrer()}
        />
      )}
      {creationRapide && (
        <CreationRapide
          definition={creationRapide.cible}
          utilisateur={props.utilisateur}
          role={props.role}
          devise={devise}
          formation={props.formation}
          mutationExterne={props.mutationExterne}
          onFermer={() => setCreationRapide(null)}
          onCree={({ libelle, message: texte }) => {
            changer(creationRapide.cle, libelle);
            setCreationRapide(null);
            setMessage(texte);
            props.onDonneesModifiees();
          }}
        />
      )}
    </div>
  );
}

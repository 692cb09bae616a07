// Quick create: a record of the referenced module made without leaving the form, then selected.
import { useState } from 'preact/hooks';
import { maintenant } from '../../core/horloge';
import { Modale } from '../../core/Modale';
import { droitsDuRole } from '../../model/roles';
import { appliquerCalculs, type DefinitionModule, valeursParDefaut, type Valeurs } from '../../model/definitions';
import {
  champsCreationRapide,
  ficheAEnregistrer,
  MESSAGE_CREATION_RAPIDE_ECHOUEE,
  MESSAGE_CREATION_RAPIDE_REFUSEE,
  messageCreationRapide,
  modifierValeur,
  validerCreationRapide,
} from '../formulaire';
import { libelleEnregistrement } from '../liste';
import { ChampFormulaire } from './ChampFormulaire';
import { enregistrerDepuisFormulaire, type MutationExterne } from './enregistrement';

export interface PropsCreationRapide {
  /** The module whose store the reference field names. */
  definition: DefinitionModule;
  utilisateur: string;
  role: string;
  devise: string;
  formation: boolean;
  mutationExterne?: MutationExterne;
  /** The record was saved: its display label and the information line. */
  onCree: (r: { libelle: string; message: string }) => void;
  onFermer: () => void;
}

export function CreationRapide(props: PropsCreationRapide) {
  const { definition } = props;
  const [valeurs, setValeurs] = useState<Valeurs>(() => appliquerCalculs(definition, valeursParDefaut(definition, maintenant())));
  const [erreur, setErreur] = useState('');
  const [enCours, setEnCours] = useState(false);

  const creer = async () => {
    if (enCours) return;
    if (!droitsDuRole(props.role).peutEcrire) {
      setErreur(MESSAGE_CREATION_RAPIDE_REFUSEE);
      return;
    }
    const faute = validerCreationRapide(definition, valeurs);
    if (faute) {
      setErreur(faute);
      return;
    }
    setEnCours(true);
    const fiche = ficheAEnregistrer(definition, valeurs);
    const issue = await enregistrerDepuisFormulaire({
      definition,
      fiche,
      utilisateur: props.utilisateur,
      formation: props.formation,
      mutationExterne: props.mutationExterne,
    });
    setEnCours(false);
    if (!issue.ok) {
      setErreur(issue.message || MESSAGE_CREATION_RAPIDE_ECHOUEE);
      return;
    }
    const libelle = libelleEnregistrement(issue.record ?? fiche);
    props.onCree({ libelle, message: issue.message || messageCreationRapide(definition, libelle) });
  };

  return (
    <Modale
      titre={`Création rapide — ${definition.objetCentral}`}
      nom={`Création rapide : ${definition.objetCentral}`}
      testId="modal-creation-rapide"
      classe="mirelo-creation-rapide"
      onEchap={props.onFermer}
      actionTitre={
        <button type="button" class="mirelo-bouton" onClick={props.onFermer}>
          Fermer
        </button>
      }
    >
      <div class="mirelo-creation-rapide-champs">
        {champsCreationRapide(definition).map((champ) => (
          <ChampFormulaire
            key={champ.cle}
            champ={champ}
            idSaisie={`qa-${champ.cle}`}
            testId={`qa-${champ.cle}`}
            valeur={valeurs[champ.cle]}
            devise={props.devise}
            avecVide={false}
            onChange={(valeur) => setValeurs((avant) => modifierValeur(definition, avant, champ.cle, valeur))}
          />
        ))}
      </div>
      {erreur && (
        <p class="mirelo-formulaire-erreur" role="alert" data-testid="erreur-creation-rapide">
          {erreur}
        </p>
      )}
      <div class="mirelo-modale-actions">
        <button type="button" class="mirelo-bouton" onClick={props.onFermer}>
          Annuler
        </button>
        <button
          type="button"
          class="mirelo-bouton mirelo-bouton-principal"
          data-testid="bouton-creer-selectionner"
          disabled={enCours}
          onClick={creer}
        >
          Créer et sélectionner
        </button>
      </div>
    </Modale>
  );
}

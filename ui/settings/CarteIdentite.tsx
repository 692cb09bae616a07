// Identity form: typing changes a draft only; the button stores it and applies it everywhere.
import { Champ } from '../core/Champ';
import {
  libellePays,
  type ModificationsIdentite,
  PAYS,
  paysParCode,
  structureAvecPays,
  type StructureOrganisation,
} from '../documents';

type ChampTexte = 'nomOrganisme' | 'villeSignature' | 'signataireFonction' | 'signataireNom';

export interface ProprietesCarteIdentite {
  /** The identity as edited: the applied one with the draft over it. */
  identite: StructureOrganisation;
  /** The draft differs from the applied identity. */
  modifiee: boolean;
  onModifier: (champs: ModificationsIdentite) => void;
  onEnregistrer: () => void;
}

export function CarteIdentite({ identite, modifiee, onModifier, onEnregistrer }: ProprietesCarteIdentite) {
  const texte = (champ: ChampTexte, id: string, attributs: Record<string, string> = {}) => (
    <input
      id={id}
      type="text"
      {...attributs}
      value={identite[champ]}
      onInput={(e) => onModifier({ [champ]: e.currentTarget.value })}
    />
  );

  return (
    <section id="param-identite" class="mirelo-carte mirelo-parametres-carte" aria-labelledby="titre-param-identite">
      <h2 id="titre-param-identite">Identité de votre entreprise et documents A4</h2>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          onEnregistrer();
        }}
      >
        <div class="mirelo-parametres-grille">
          <Champ id="param-nom-org" libelle="Entreprise *">
            {texte('nomOrganisme', 'param-nom-org', { 'data-testid': 'param-nom-org', 'aria-required': 'true' })}
          </Champ>
          <Champ id="param-pays" libelle="Pays & devise">
            {/* An unknown stored code shows the country documents fall back to. */}
            <select
              id="param-pays"
              value={paysParCode(identite.paysCode).code}
              onChange={(e) => {
                const { paysCode, devise, mentionsDroite } = structureAvecPays(identite, e.currentTarget.value);
                onModifier({ paysCode, devise, mentionsDroite });
              }}
            >
              {PAYS.map((pays) => (
                <option key={pays.code} value={pays.code}>
                  {libellePays(pays)}
                </option>
              ))}
            </select>
          </Champ>
          <Champ id="param-ville-signature" libelle="Ville signature">
            {texte('villeSignature', 'param-ville-signature')}
          </Champ>
          <Champ id="param-fonction" libelle="Fonction">
            {texte('signataireFonction', 'param-fonction')}
          </Champ>
          <Champ id="param-signataire" libelle="Signataire">
            {texte('signataireNom', 'param-signataire')}
          </Champ>
        </div>
        <Champ id="param-mentions" libelle="Mentions en-tête A4">
          <textarea
            id="param-mentions"
            rows={3}
            value={identite.mentionsDroite}
            onInput={(e) => onModifier({ mentionsDroite: e.currentTarget.value })}
          />
        </Champ>
        <div class="mirelo-formulaire-actions">
          {modifiee && (
            <p class="mirelo-parametres-non-enregistre" data-testid="identite-non-enregistree">
              Modifications non enregistrées
            </p>
          )}
          <button type="submit" class="mirelo-bouton mirelo-bouton-principal" data-testid="btn-sauver-structure">
            Enregistrer l'identité
          </button>
        </div>
      </form>
    </section>
  );
}

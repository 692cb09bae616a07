// Identity form: typing changes the in-memory identity only; the button stores it.
import { Champ } from '../../core/Champ';
import { libellePays, PAYS, paysParCode, type StructureOrganisation, structureAvecPays } from '../organisation';

type ChampTexte = 'nomOrganisme' | 'villeSignature' | 'signataireFonction' | 'signataireNom';

export interface ProprietesCarteIdentite {
  structure: StructureOrganisation;
  onModifier: (changement: (s: StructureOrganisation) => StructureOrganisation) => void;
  onEnregistrer: () => void;
}


export function CarteIdentite({ structure, onModifier, onEnregistrer }: ProprietesCarteIdentite) {
  const texte = (champ: ChampTexte, id: string, testId?: string) => (
    <input
      id={id}
      type="text"
      data-testid={testId}
      value={structure[champ]}
      onInput={(e) => {
        const valeur = e.currentTarget.value;
        onModifier((s) => ({ ...s, [champ]: valeur }));
      }}
    />
  );

  return (
    <section id="param-identite" class="mirelo-carte mirelo-parametres-carte" aria-labelledby="titre-param-identite">
      <h2 id="titre-param-identite">Identité de votre entreprise et documents A4</h2>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          onEnregistrer();
        }}
      >
        <div class="mirelo-parametres-grille">
          <Champ id="param-nom-org" libelle="Entreprise *">
            {texte('nomOrganisme', 'param-nom-org', 'param-nom-org')}
          </Champ>
          <Champ id="param-pays" libelle="Pays & devise">
            {/* An unknown stored code shows the country documents fall back to. */}
            <select
              id="param-pays"
              value={paysParCode(structure.paysCode).code}
              onChange={(e) => {
                const code = e.currentTarget.value;
                onModifier((s) => structureAvecPays(s, code));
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
            value={structure.mentionsDroite}
            onInput={(e) => {
              const valeur = e.currentTarget.value;
              onModifier((s) => ({ ...s, mentionsDroite: valeur }));
            }}
          />
        </Champ>
        <div class="mirelo-formulaire-actions">
          <button type="submit" class="mirelo-bouton mirelo-bouton-principal" data-testid="btn-sauver-structure">
            Enregistrer l'identité
          </button>
        </div>
      </form>
    </section>
  );
}

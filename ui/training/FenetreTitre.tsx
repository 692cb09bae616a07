// The title window: an on-screen rendering of the certificate or diploma.
import { Modale } from '../core/Modale';
import { identiteApplication } from '../core/identite';
import { reglages } from '../core/reglages';
import { type DemandeTitre, phraseTitreEcran } from './evaluation';

export function FenetreTitre({ demande, onFermer }: { demande: DemandeTitre; onFermer: () => void }) {
  const diplome = demande.typeTitre === 'diplome';
  return (
    <Modale
      titre={diplome ? 'Diplôme officiel MIRELO' : 'Certificat de réussite MIRELO'}
      nom="Titre officiel MIRELO"
      testId="fenetre-titre"
      classe="mirelo-fenetre-titre"
      onEchap={onFermer}
      actionTitre={
        <button type="button" class="mirelo-bouton" onClick={onFermer}>
          Fermer
        </button>
      }
    >
      <div class="mirelo-titre-rendu" data-testid="titre-rendu">
        <div class="mirelo-titre-bande" />
        <div class="mirelo-titre-entete">
          <div>
            <strong class="mirelo-titre-marque">MIRELO</strong>
            <div>
              <i>{reglages.sloganFabricant}</i>
            </div>
          </div>
          <div class="mirelo-titre-refs">
            <div>
              <b>Réf. : {demande.reference}</b>
            </div>
            <div>Réussite : {demande.dateReussite}</div>
            <div>Délivré le : {demande.dateDelivrance}</div>
          </div>
        </div>
        <h3>{diplome ? 'DIPLÔME OFFICIEL MIRELO DE FIN DE FORMATION' : 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE'}</h3>
        <p>Décerné à</p>
        <p class="mirelo-titre-nom">{demande.apprenant}</p>
        <p data-testid="titre-phrase">{phraseTitreEcran(demande, identiteApplication.nom)}</p>
        <div class="mirelo-titre-signature">
          <div>POUR MIRELO</div>
          <div>
            <b>Le Manager</b>
          </div>
          <div class="mirelo-titre-nom-manager">{reglages.nomManager}</div>
        </div>
      </div>
    </Modale>
  );
}

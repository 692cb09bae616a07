// The title window: an on-screen rendering of the certificate or diploma, and its PDF download.
import { useEffect, useState } from 'preact/hooks';
import { prechaufferMoteurPdf } from '../documents';
import { hotePresent } from '../core/hote/detection';
import { Modale } from '../core/Modale';
import { identiteApplication } from '../core/identite';
import { reglages } from '../core/reglages';
import { type DemandeTitre, phraseTitreEcran } from './evaluation';
import { genererTitrePdf } from './titrePdf';

/** The maker's images, served with the application. */
export const IMAGES_TITRE = {
  logo: './medias/titres/logo-mirelo.png',
  signature: './medias/titres/signature-manager.png',
  cachet: './medias/titres/cachet-mirelo.png',
} as const;

export function FenetreTitre({ demande, onFermer }: { demande: DemandeTitre; onFermer: () => void }) {
  const diplome = demande.typeTitre === 'diplome';
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);

  // The PDF engine gets ready in its worker while the title is read (on the owner's device only).
  useEffect(() => {
    if (hotePresent()) prechaufferMoteurPdf();
  }, []);

  const telecharger = async () => {
    setEnCours(true);
    setMessage('');
    try {
      const r = await genererTitrePdf(demande);
      setMessage(r.message || 'Titre PDF généré.');
    } finally {
      setEnCours(false);
    }
  };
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
            <div class="mirelo-titre-contact">WhatsApp officiel : {reglages.numeroContactWhatsApp}</div>
          </div>
          <img class="mirelo-titre-logo" src={IMAGES_TITRE.logo} alt="Logo officiel MIRELO" />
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
          <div class="mirelo-titre-visa">
            <img class="mirelo-titre-signature-image" src={IMAGES_TITRE.signature} alt="Signature officielle du Manager MIRELO" />
            <img class="mirelo-titre-cachet" src={IMAGES_TITRE.cachet} alt="Cachet circulaire officiel MIRELO" />
          </div>
          <div class="mirelo-titre-nom-manager">{reglages.nomManager}</div>
        </div>
      </div>
      <div class="mirelo-actions mirelo-titre-actions">
        <button
          type="button"
          class="mirelo-bouton mirelo-bouton-principal"
          onClick={telecharger}
          disabled={enCours}
          data-testid="telecharger-titre-pdf"
        >
          Télécharger en PDF officiel
        </button>
      </div>
      {message && (
        <p class="mirelo-info" role="status" data-testid="titre-message">
          {message}
        </p>
      )}
    </Modale>
  );
}

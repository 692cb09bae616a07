// The passphrase dialog of the encrypted backup, in export or restore mode. While the work runs it
// cannot be closed nor started again, and it shows how far the writing has gone.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Champ } from '../core/Champ';
import { Modale } from '../core/Modale';
import { LONGUEUR_MIN_PHRASE, MESSAGE_PHRASE_SECRETE_COURTE, type Progression } from './sauvegarde';

export type ModeSauvegarde = 'export' | 'restauration';

/** The shell's back action asks an open backup dialog to close through this window event. */
export const EVENEMENT_RETOUR_SAUVEGARDE = 'mirelo-back-sauvegarde';

export interface ProprietesModaleSauvegarde {
  mode: ModeSauvegarde;
  onAnnuler: () => void;
  /** Runs the export or restore; resolves to the error to show (the dialog stays open), or null once done. */
  onValider: (phrase: string, progression: Progression) => Promise<string | null>;
}

const TEXTES = {
  export: { titre: 'Exporter une sauvegarde chiffrée', bouton: 'Chiffrer et enregistrer', attente: 'Chiffrement en cours…' },
  restauration: {
    titre: 'Restaurer une sauvegarde chiffrée',
    bouton: 'Déchiffrer et restaurer',
    attente: 'Déchiffrement en cours…',
  },
};

export function ModaleSauvegarde({ mode, onAnnuler, onValider }: ProprietesModaleSauvegarde) {
  const [phrase, setPhrase] = useState('');
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);
  const [avancement, setAvancement] = useState<{ fait: number; total: number } | null>(null);
  // Read by the event handlers, which a render may not have refreshed yet.
  const enCours = useRef(false);
  const textes = TEXTES[mode];

  const annuler = () => {
    if (!enCours.current) onAnnuler();
  };
  const annulerRef = useRef(annuler);
  annulerRef.current = annuler;
  useEffect(() => {
    const surRetour = () => annulerRef.current();
    window.addEventListener(EVENEMENT_RETOUR_SAUVEGARDE, surRetour);
    return () => window.removeEventListener(EVENEMENT_RETOUR_SAUVEGARDE, surRetour);
  }, []);

  async function valider(e: Event) {
    e.preventDefault();
    if (enCours.current) return;
    if (phrase.length < LONGUEUR_MIN_PHRASE) {
      setErreur(MESSAGE_PHRASE_SECRETE_COURTE);
      return;
    }
    enCours.current = true;
    setOccupe(true);
    setErreur('');
    setAvancement(null);
    let resultat: string | null;
    try {
      resultat = await onValider(phrase, (fait, total) => setAvancement({ fait, total }));
    } catch (e) {
      resultat = e instanceof Error && e.message ? e.message : 'Échec de la sauvegarde.';
    }
    enCours.current = false;
    // Done: the parent closes the dialog. Failed: it stays whole, ready for another try.
    if (resultat !== null) {
      setOccupe(false);
      setAvancement(null);
      setErreur(resultat);
    }
  }

  return (
    <Modale titre={textes.titre} nom="Sauvegarde chiffrée AES-256-GCM" testId="modal-sauvegarde" onEchap={annuler}>
      <form onSubmit={valider} data-sauvegarde-ouverte="">
        <p>Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.</p>
        <Champ id="phrase-sauvegarde" libelle="Phrase secrète *">
          <input
            id="phrase-sauvegarde"
            type="password"
            autocomplete="off"
            placeholder="6 caractères minimum"
            value={phrase}
            disabled={occupe}
            data-testid="phrase-sauvegarde"
            onInput={(e) => {
              setPhrase(e.currentTarget.value);
              setErreur('');
            }}
          />
        </Champ>
        {occupe && (
          <div class="mirelo-sauvegarde-progression" role="status" data-testid="progression-sauvegarde">
            {avancement ? (
              <>
                <span>{`Écriture des fiches : ${avancement.fait} / ${avancement.total}`}</span>
                <progress max={avancement.total} value={avancement.fait} aria-label="Progression de l'écriture" />
              </>
            ) : (
              <span>{textes.attente}</span>
            )}
          </div>
        )}
        {erreur && (
          <p class="mirelo-info mirelo-info-erreur" role="alert" data-testid="erreur-sauvegarde">
            {erreur}
          </p>
        )}
        <div class="mirelo-modale-actions">
          <button type="button" class="mirelo-bouton" disabled={occupe} onClick={annuler}>
            Annuler
          </button>
          <button type="submit" class="mirelo-bouton mirelo-bouton-principal" disabled={occupe} data-testid="valider-sauvegarde">
            {textes.bouton}
          </button>
        </div>
      </form>
    </Modale>
  );
}

// The passphrase dialog of the encrypted backup, in export or restore mode. An export's passphrase is
// typed twice; a restore first decrypts the file and shows what it holds, then asks before replacing
// anything. While the work runs it cannot be closed nor started again, and it shows how far the
// writing has gone.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Champ } from '../core/Champ';
import { Modale } from '../core/Modale';
import {
  LONGUEUR_MIN_PHRASE,
  LONGUEUR_MIN_PHRASE_RESTAURATION,
  MESSAGE_PHRASE_RESTAURATION_COURTE,
  MESSAGE_PHRASE_SECRETE_COURTE,
  MESSAGE_PHRASES_DIFFERENTES,
  type Progression,
  type ResumeSauvegarde,
} from './sauvegarde';

export type ModeSauvegarde = 'export' | 'restauration';

/** The shell's back action asks an open backup dialog to close through this window event. */
export const EVENEMENT_RETOUR_SAUVEGARDE = 'mirelo-back-sauvegarde';

export interface ProprietesModaleSauvegarde {
  mode: ModeSauvegarde;
  onAnnuler: () => void;
  /**
   * Restore mode: decrypts the file with the passphrase; resolves to what it holds, or to the error to
   * show. Nothing is written.
   */
  onDechiffrer?: (phrase: string) => Promise<ResumeSauvegarde | string>;
  /**
   * Runs the export, or the restore of the decrypted file; resolves to the error to show (the dialog
   * stays open), or null once done.
   */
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

/** "JJ/MM/AAAA à HH:MM", local time. */
export function dateHeure(iso: string): string {
  const d = new Date(iso);
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()} à ${deux(d.getHours())}:${deux(d.getMinutes())}`;
}

/** What the decrypted file holds, and what its restore replaces. */
function Resume({ resume }: { resume: ResumeSauvegarde }) {
  return (
    <div data-testid="resume-sauvegarde">
      <p>
        {`Sauvegarde du ${resume.exporteLe ? dateHeure(resume.exporteLe) : 'date inconnue'} — `}
        <b>{resume.organisation ?? 'organisation non renseignée'}</b>
      </p>
      <ul class="mirelo-resume-sauvegarde">
        {resume.modules.map((m) => (
          <li key={m.nom}>{`${m.nom} : ${m.fiches === null ? 'absent du fichier, gardé tel quel' : `${m.fiches} fiche(s)`}`}</li>
        ))}
      </ul>
      <p class="mirelo-info mirelo-info-erreur" role="note">
        Restaurer remplace toutes les fiches de ces modules sur cet appareil : celles créées ou modifiées depuis cette
        sauvegarde seront perdues.
      </p>
    </div>
  );
}

export function ModaleSauvegarde({ mode, onAnnuler, onDechiffrer, onValider }: ProprietesModaleSauvegarde) {
  const [phrase, setPhrase] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [resume, setResume] = useState<ResumeSauvegarde | null>(null);
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);
  const [avancement, setAvancement] = useState<{ fait: number; total: number } | null>(null);
  // Read by the event handlers, which a render may not have refreshed yet.
  const enCours = useRef(false);
  const boutonAnnuler = useRef<HTMLButtonElement>(null);
  const textes = TEXTES[mode];
  const exporter = mode === 'export';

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
  // The passphrase field goes away with the decryption: the harmless answer takes the focus.
  useLayoutEffect(() => {
    if (resume) boutonAnnuler.current?.focus();
  }, [resume]);

  /** Why the typed passphrase cannot be used, or null. Files made before the 8-character minimum still open. */
  function refus(): string | null {
    if (!exporter) return phrase.length < LONGUEUR_MIN_PHRASE_RESTAURATION ? MESSAGE_PHRASE_RESTAURATION_COURTE : null;
    if (phrase.length < LONGUEUR_MIN_PHRASE) return MESSAGE_PHRASE_SECRETE_COURTE;
    return phrase === confirmation ? null : MESSAGE_PHRASES_DIFFERENTES;
  }

  async function valider(e: Event) {
    e.preventDefault();
    if (enCours.current) return;
    const motif = resume ? null : refus();
    if (motif) {
      setErreur(motif);
      return;
    }
    enCours.current = true;
    setOccupe(true);
    setErreur('');
    setAvancement(null);
    let resultat: string | null;
    try {
      if (!exporter && !resume && onDechiffrer) {
        const ouvert = await onDechiffrer(phrase);
        if (typeof ouvert === 'string') resultat = ouvert;
        else {
          // Decrypted: the user now sees what the file holds and decides.
          setResume(ouvert);
          resultat = '';
        }
      } else resultat = await onValider(phrase, (fait, total) => setAvancement({ fait, total }));
    } catch (e) {
      resultat = e instanceof Error && e.message ? e.message : 'Échec de la sauvegarde.';
    }
    enCours.current = false;
    // Done: the parent closes the dialog. Failed or waiting for the go-ahead: it stays, ready.
    if (resultat !== null) {
      setOccupe(false);
      setAvancement(null);
      setErreur(resultat);
    }
  }

  const saisie = (id: string, libelle: string, valeur: string, changer: (v: string) => void, testId: string) => (
    <Champ id={id} libelle={libelle}>
      <input
        id={id}
        type="password"
        autocomplete={exporter ? 'new-password' : 'off'}
        placeholder={exporter ? '8 caractères minimum' : 'La phrase choisie à l’export'}
        value={valeur}
        disabled={occupe}
        data-testid={testId}
        onInput={(e) => {
          changer(e.currentTarget.value);
          setErreur('');
        }}
      />
    </Champ>
  );

  return (
    <Modale titre={textes.titre} nom="Sauvegarde chiffrée AES-256-GCM" testId="modal-sauvegarde" onEchap={annuler}>
      <form onSubmit={valider} data-sauvegarde-ouverte="">
        <p>Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.</p>
        {exporter && (
          <p class="mirelo-info" role="note" data-testid="avertissement-phrase">
            Sans cette phrase secrète, le fichier de sauvegarde ne pourra pas être ouvert : elle n'est enregistrée nulle part
            et personne ne pourra la retrouver.
          </p>
        )}
        {resume ? (
          <Resume resume={resume} />
        ) : (
          <>
            {saisie('phrase-sauvegarde', 'Phrase secrète *', phrase, setPhrase, 'phrase-sauvegarde')}
            {exporter &&
              saisie('phrase-sauvegarde-confirmation', 'Confirmer la phrase secrète *', confirmation, setConfirmation, 'phrase-sauvegarde-confirmation')}
          </>
        )}
        {occupe && (
          <div class="mirelo-sauvegarde-progression" role="status" data-testid="progression-sauvegarde">
            {avancement ? (
              <>
                <span>{`Écriture des fiches : ${avancement.fait} / ${avancement.total}`}</span>
                <progress max={avancement.total} value={avancement.fait} aria-label="Progression de l'écriture" />
              </>
            ) : (
              <span>{resume ? 'Restauration en cours…' : textes.attente}</span>
            )}
          </div>
        )}
        {erreur && (
          <p class="mirelo-info mirelo-info-erreur" role="alert" data-testid="erreur-sauvegarde">
            {erreur}
          </p>
        )}
        <div class="mirelo-modale-actions">
          <button type="button" ref={boutonAnnuler} class="mirelo-bouton" disabled={occupe} onClick={annuler}>
            Annuler
          </button>
          <button
            type="submit"
            class={resume ? 'mirelo-bouton mirelo-bouton-danger' : 'mirelo-bouton mirelo-bouton-principal'}
            disabled={occupe}
            data-testid="valider-sauvegarde"
          >
            {resume ? 'Remplacer mes données' : textes.bouton}
          </button>
        </div>
      </form>
    </Modale>
  );
}

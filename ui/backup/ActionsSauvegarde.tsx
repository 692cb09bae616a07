// The backup controls of the settings screen's display card (encrypted backup and restore, the
// automatic encrypted backup) and the sync package controls of the team screen.
import './sauvegarde.css';
import { useRef, useState } from 'preact/hooks';
import { Champ } from '../core/Champ';
import { Modale } from '../core/Modale';
import { lireStructure, type StructureOrganisation } from '../documents';
import {
  activerSauvegardeAuto,
  definirPhraseAuto,
  lancerSauvegardeAuto,
} from './auto';
import { useSauvegardeAuto } from './BandeauSauvegardeAuto';
import { dateHeure, type ModeSauvegarde, ModaleSauvegarde } from './ModaleSauvegarde';
import { exporterPaquetSync, importerPaquetSync } from './paquet';
import {
  enregistrerSauvegarde,
  LONGUEUR_MIN_PHRASE,
  lireContenuSauvegarde,
  MESSAGE_ECHEC_SAUVEGARDE,
  MESSAGE_PHRASE_SECRETE_COURTE,
  MESSAGE_PHRASES_DIFFERENTES,
  ouvrirFichierSauvegarde,
  restaurerSauvegarde,
  resumeSauvegarde,
} from './sauvegarde';

export interface MessageSauvegarde {
  texte: string;
  erreur?: boolean;
}

export interface ProprietesActionsSauvegarde {
  /** `identifiant` of the signed-in account ("proprietaire" when none). */
  acteur: string;
  structure: StructureOrganisation;
  /** A restore brought an identity back: the application's one becomes it, over the defaults. */
  onStructure: (structure: StructureOrganisation) => void;
  /** Records were restored or imported: the shell refreshes its counters. */
  onDonneesModifiees: () => void;
  onMessage: (message: MessageSauvegarde) => void;
}

const texteErreur = (e: unknown) => (e instanceof Error && e.message ? e.message : MESSAGE_ECHEC_SAUVEGARDE);

/** Reads a chosen file as text, then resets the chooser so that the same file can be chosen again. */
async function lireFichierChoisi(e: Event): Promise<string | null> {
  const entree = e.currentTarget as HTMLInputElement;
  const fichier = entree.files?.[0];
  entree.value = '';
  return fichier ? fichier.text() : null;
}

export function ActionsSauvegarde(p: ProprietesActionsSauvegarde) {
  const [modale, setModale] = useState<{ mode: ModeSauvegarde; texte?: string } | null>(null);
  const [phraseAuto, setPhraseAuto] = useState(false);
  const auto = useSauvegardeAuto();
  const choixRestauration = useRef<HTMLInputElement>(null);
  // The backup decrypted for restore, kept while its summary waits for the go-ahead.
  const dechiffre = useRef<unknown>(null);

  async function dechiffrer(phrase: string) {
    try {
      dechiffre.current = await ouvrirFichierSauvegarde(modale?.texte ?? '', phrase);
    } catch (e) {
      return texteErreur(e);
    }
    return resumeSauvegarde(dechiffre.current);
  }

  async function valider(phrase: string, progression: (fait: number, total: number) => void): Promise<string | null> {
    if (modale?.mode === 'export') {
      let resultat;
      try {
        resultat = await enregistrerSauvegarde(await lireContenuSauvegarde(p.structure), phrase);
      } catch (e) {
        return texteErreur(e);
      }
      setModale(null);
      p.onMessage({ texte: resultat.message, erreur: !resultat.ok });
      return null;
    }
    let resultat;
    try {
      resultat = await restaurerSauvegarde(dechiffre.current, p.acteur, progression);
    } catch (e) {
      return texteErreur(e);
    }
    dechiffre.current = null;
    if (resultat.structure) p.onStructure(lireStructure(resultat.structure));
    p.onDonneesModifiees();
    setModale(null);
    p.onMessage({ texte: `Sauvegarde restaurée : ${resultat.tablesRestaurees} module(s), ${resultat.lignesRestaurees} fiche(s).` });
    return null;
  }

  async function basculerAuto(active: boolean) {
    if (active) {
      setPhraseAuto(true);
      return;
    }
    try {
      await activerSauvegardeAuto(false);
      p.onMessage({ texte: 'Sauvegarde automatique chiffrée désactivée.' });
    } catch (e) {
      p.onMessage({ texte: `Réglage impossible : ${texteErreur(e)}`, erreur: true });
    }
  }

  async function phraseAutoChoisie(phrase: string) {
    if (auto.reglage.active) definirPhraseAuto(phrase);
    else await activerSauvegardeAuto(true, phrase);
    setPhraseAuto(false);
    p.onMessage({ texte: 'Sauvegarde automatique chiffrée active pour cette session.' });
    await lancerSauvegardeAuto(p.structure);
  }

  return (
    <div class="mirelo-sauvegarde" data-testid="actions-sauvegarde">
      <div class="mirelo-parametres-actions">
        <button type="button" class="mirelo-bouton" data-testid="btn-exporter-sauvegarde" onClick={() => setModale({ mode: 'export' })}>
          Exporter sauvegarde AES-256-GCM
        </button>
        <button type="button" class="mirelo-bouton" data-testid="btn-restaurer-sauvegarde" onClick={() => choixRestauration.current?.click()}>
          Restaurer sauvegarde
        </button>
        <input
          ref={choixRestauration}
          type="file"
          accept=".json,application/json"
          hidden
          aria-label="Fichier de sauvegarde à restaurer"
          data-testid="fichier-sauvegarde"
          onChange={async (e) => {
            const texte = await lireFichierChoisi(e);
            if (texte !== null) setModale({ mode: 'restauration', texte });
          }}
        />
      </div>
      <div class="mirelo-sauvegarde-auto">
        <label>
          <input
            type="checkbox"
            checked={auto.reglage.active}
            data-testid="case-sauvegarde-auto"
            onChange={(e) => basculerAuto(e.currentTarget.checked)}
          />
          Sauvegarde automatique chiffrée
        </label>
        <p data-testid="derniere-sauvegarde-auto">
          {auto.reglage.derniere
            ? `Dernière sauvegarde automatique : ${dateHeure(auto.reglage.derniere)} (7 dernières gardées dans Documents).`
            : 'Aucune sauvegarde automatique pour le moment.'}
        </p>
        {auto.reglage.active && !auto.phraseConnue && (
          <button type="button" class="mirelo-bouton" data-testid="btn-phrase-auto" onClick={() => setPhraseAuto(true)}>
            Saisir la phrase secrète
          </button>
        )}
        {auto.erreur && (
          <p class="mirelo-info mirelo-info-erreur" role="alert">
            {auto.erreur}
          </p>
        )}
      </div>
      {modale && (
        <ModaleSauvegarde
          mode={modale.mode}
          onAnnuler={() => {
            dechiffre.current = null;
            setModale(null);
          }}
          onDechiffrer={dechiffrer}
          onValider={valider}
        />
      )}
      {phraseAuto && <ModalePhraseAuto onAnnuler={() => setPhraseAuto(false)} onValider={phraseAutoChoisie} />}
    </div>
  );
}

export interface ProprietesActionsPaquet {
  acteur: string;
  /** Records were imported: the shell refreshes its counters and pushes them to collaborators. */
  onDonneesModifiees: () => void;
  onMessage: (message: MessageSauvegarde) => void;
  /** Package conflicts waiting for the user, and how to show them again. */
  conflits?: number;
  onVoirConflits?: () => void;
}

/** "Exporter paquet sync (.json)" and "Importer paquet sync (.json)", with the import's progress. */
export function ActionsPaquet(p: ProprietesActionsPaquet) {
  const [importEnCours, setImportEnCours] = useState<{ fait: number; total: number } | null>(null);
  const choixPaquet = useRef<HTMLInputElement>(null);
  const importActif = useRef(false);

  async function exporterPaquet() {
    const resultat = await exporterPaquetSync().catch((e) => ({ ok: false, message: `Export impossible : ${texteErreur(e)}` }));
    p.onMessage({ texte: resultat.message, erreur: !resultat.ok });
  }

  async function importerPaquet(e: Event) {
    if (importActif.current) return;
    importActif.current = true;
    try {
      const texte = await lireFichierChoisi(e);
      if (texte === null) return;
      setImportEnCours({ fait: 0, total: 0 });
      const resultat = await importerPaquetSync(texte, p.acteur, (fait, total) => setImportEnCours({ fait, total }));
      p.onMessage({ texte: resultat.message });
    } catch (erreur) {
      p.onMessage({ texte: texteErreur(erreur), erreur: true });
    } finally {
      importActif.current = false;
      setImportEnCours(null);
      p.onDonneesModifiees();
    }
  }

  const occupe = importEnCours !== null;
  return (
    <div class="mirelo-sauvegarde" data-testid="actions-paquet">
      <div class="mirelo-parametres-actions">
        <button type="button" class="mirelo-bouton" disabled={occupe} data-testid="btn-exporter-paquet" onClick={exporterPaquet}>
          Exporter paquet sync (.json)
        </button>
        <button type="button" class="mirelo-bouton" disabled={occupe} data-testid="btn-importer-paquet" onClick={() => choixPaquet.current?.click()}>
          Importer paquet sync (.json)
        </button>
        <input
          ref={choixPaquet}
          type="file"
          accept=".json,application/json"
          hidden
          aria-label="Paquet de synchronisation à importer"
          data-testid="fichier-paquet"
          onChange={importerPaquet}
        />
        {(p.conflits ?? 0) > 0 && (
          <button
            type="button"
            class="mirelo-bouton mirelo-badge-conflits"
            data-testid="badge-conflits"
            onClick={p.onVoirConflits}
          >
            {`${p.conflits} conflit(s) à arbitrer`}
          </button>
        )}
      </div>
      {importEnCours && (
        <div class="mirelo-sauvegarde-progression" role="status" data-testid="progression-import">
          <span>{`Import du paquet : ${importEnCours.fait} / ${importEnCours.total} fiches`}</span>
          <progress max={importEnCours.total || 1} value={importEnCours.fait} aria-label="Progression de l'import" />
        </div>
      )}
    </div>
  );
}

/** The passphrase of the automatic backups, typed twice: a typing slip would lock the owner out of them. */
function ModalePhraseAuto({ onAnnuler, onValider }: { onAnnuler: () => void; onValider: (phrase: string) => Promise<void> }) {
  const [phrase, setPhrase] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);

  async function valider(e: Event) {
    e.preventDefault();
    if (occupe) return;
    if (phrase.length < LONGUEUR_MIN_PHRASE) return setErreur(MESSAGE_PHRASE_SECRETE_COURTE);
    if (phrase !== confirmation) return setErreur(MESSAGE_PHRASES_DIFFERENTES);
    setOccupe(true);
    try {
      await onValider(phrase);
    } catch (e) {
      setErreur(texteErreur(e));
      setOccupe(false);
    }
  }

  const saisie = (id: string, libelle: string, valeur: string, changer: (v: string) => void) => (
    <Champ id={id} libelle={libelle}>
      <input
        id={id}
        type="password"
        autocomplete="off"
        placeholder="8 caractères minimum"
        value={valeur}
        disabled={occupe}
        onInput={(e) => {
          changer(e.currentTarget.value);
          setErreur('');
        }}
      />
    </Champ>
  );

  return (
    <Modale titre="Sauvegarde automatique chiffrée" testId="modal-sauvegarde-auto" onEchap={() => !occupe && onAnnuler()}>
      <form onSubmit={valider}>
        <p>
          Une sauvegarde chiffrée est écrite au plus une fois par jour dans vos Documents quand vos données ont changé ; les 7
          dernières sont gardées. La phrase secrète reste en mémoire jusqu'à la fermeture de l'application : elle vous sera
          redemandée au prochain démarrage.
        </p>
        {saisie('phrase-auto', 'Phrase secrète *', phrase, setPhrase)}
        {saisie('phrase-auto-confirmation', 'Confirmer la phrase secrète *', confirmation, setConfirmation)}
        {erreur && (
          <p class="mirelo-info mirelo-info-erreur" role="alert">
            {erreur}
          </p>
        )}
        <div class="mirelo-modale-actions">
          <button type="button" class="mirelo-bouton" disabled={occupe} onClick={onAnnuler}>
            Annuler
          </button>
          <button type="submit" class="mirelo-bouton mirelo-bouton-principal" disabled={occupe}>
            Activer
          </button>
        </div>
      </form>
    </Modale>
  );
}

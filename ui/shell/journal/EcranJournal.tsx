import './journal.css';
import { Fragment } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { lireJournalRecent } from '../../core/base';
import { type EntreeJournal, type ResultatVerification, verifierJournal } from '../../core/journal';
import { horodatageLocal, libelleAction, libelleCible } from './libelles';

export const NOMBRE_ENTREES_AFFICHEES = 80;

/** The stored values, as the chain hashes them: what an auditor compares. */
const valeursEnregistrees = (e: EntreeJournal) =>
  [e.horodatage, e.utilisateur, e.action, e.cible, e.details].map((v) => String(v ?? '')).join(' · ');

// The journal exists to reveal tampering: a damaged entry is listed as it is, never a crash.
const empreinteCourte = (hash: unknown) => String(hash ?? '').slice(0, 12);

export function messageVerification(r: ResultatVerification): string {
  return r.intact ? `Chaîne SHA-256 intacte (${r.total} entrées).` : `Anomalie détectée à l'index ${r.anomalieIndex}.`;
}

const texteErreur = (e: unknown) => (e instanceof Error ? e.message : String(e));

// Mounted anew each time the screen is entered, so the newest entries are read then;
// the verification only reports, it does not reload the list.
export function EcranJournal() {
  const [journal, setJournal] = useState<{ total: number; entrees: EntreeJournal[] } | null>(null);
  const [message, setMessage] = useState<{ texte: string; erreur: boolean } | null>(null);
  const [verification, setVerification] = useState(false);

  useEffect(() => {
    let actif = true;
    lireJournalRecent<EntreeJournal>(NOMBRE_ENTREES_AFFICHEES).then(
      (lu) => actif && setJournal(lu),
      (e) => {
        if (!actif) return;
        setJournal({ total: 0, entrees: [] });
        setMessage({ texte: `Lecture du journal impossible : ${texteErreur(e)}`, erreur: true });
      },
    );
    return () => {
      actif = false;
    };
  }, []);

  async function verifier() {
    setVerification(true);
    try {
      const r = await verifierJournal();
      setMessage({ texte: messageVerification(r), erreur: !r.intact });
    } catch (e) {
      setMessage({ texte: `Vérification du journal impossible : ${texteErreur(e)}`, erreur: true });
    } finally {
      setVerification(false);
    }
  }

  const { total, entrees } = journal ?? { total: 0, entrees: [] };
  return (
    <section class="mirelo-carte mirelo-ecran-journal" data-testid="ecran-journal" aria-labelledby="titre-journal">
      <div class="mirelo-carte-entete">
        <h1 id="titre-journal">Journal d'audit chaîné (SHA-256)</h1>
        <button
          type="button"
          class="mirelo-bouton mirelo-bouton-principal"
          onClick={verifier}
          disabled={verification}
          data-testid="bouton-verifier-journal"
        >
          Vérifier l'intégrité SHA-256
        </button>
      </div>
      {message && (
        <p
          class={message.erreur ? 'mirelo-info mirelo-info-erreur' : 'mirelo-info'}
          role="status"
          data-testid="message-journal"
        >
          {message.texte}
        </p>
      )}
      {/* Focusable so that a keyboard can scroll the wide table on narrow windows. */}
      <div class="mirelo-table-defilante" tabIndex={0} role="region" aria-label="Entrées du journal">
        <table class="mirelo-table" data-testid="table-journal" aria-busy={journal === null}>
          <thead>
            <tr>
              {/* The chain position, as the integrity check names the first damaged entry. */}
              <th scope="col">Index</th>
              <th scope="col">Date et heure</th>
              <th scope="col">Utilisateur</th>
              <th scope="col">Action</th>
              <th scope="col">Cible</th>
              <th scope="col">Empreinte</th>
            </tr>
          </thead>
          <tbody>
            {entrees.map((e, rang) => (
              <Fragment key={e.id}>
                <tr data-testid="entree-journal">
                  <td class="mirelo-mono">{total - 1 - rang}</td>
                  <td>{horodatageLocal(e.horodatage)}</td>
                  <td>{e.utilisateur}</td>
                  <td>{libelleAction(e.action)}</td>
                  <td>{libelleCible(e.cible)}</td>
                  <td class="mirelo-mono">{empreinteCourte(e.hash_courant)}</td>
                </tr>
                <tr class="mirelo-journal-detail" data-testid="detail-journal">
                  <td colSpan={6}>
                    Valeurs enregistrées (UTC) : <span class="mirelo-mono">{valeursEnregistrees(e)}</span>
                  </td>
                </tr>
              </Fragment>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

// The training screen: progress, one card per module with practice and the graded evaluation, and the titles.
import { useEffect, useState } from 'preact/hooks';
import { aujourdhui } from '../core/dates';
import { maintenant } from '../core/horloge';
import { identiteApplication } from '../core/identite';
import type { DefinitionModule } from '../model/definitions';
import {
  type DemandeTitre,
  demandeCertificat,
  demandeDiplome,
  modulesReussis,
  questionsEvaluation,
  type ResultatFormation,
  SEUIL_REUSSITE,
  tousReussis,
} from './evaluation';
import { FenetreTitre } from './FenetreTitre';
import { compterFichesFormation, lireResultats, passerEvaluation } from './resultats';

interface Props {
  modules: readonly DefinitionModule[];
  /** The signed-in account's full name: results belong to it. */
  apprenant: string;
  /** Switches to training mode and opens the module. */
  onEntrainer: (moduleId: string) => void;
}

function badge(note: number | undefined): { texte: string; classe: string } {
  if (note === undefined) return { texte: 'À commencer', classe: '' };
  return note >= SEUIL_REUSSITE
    ? { texte: 'Réussi', classe: 'mirelo-badge-reussi' }
    : { texte: 'À reprendre', classe: 'mirelo-badge-reprendre' };
}

export function EcranFormation({ modules, apprenant, onEntrainer }: Props) {
  const [resultats, setResultats] = useState<ResultatFormation[]>([]);
  const [fiches, setFiches] = useState<Record<string, number>>({});
  const [enCours, setEnCours] = useState<DefinitionModule | null>(null);
  const [reponses, setReponses] = useState<(number | null)[]>([]);
  const [message, setMessage] = useState('');
  const [titre, setTitre] = useState<DemandeTitre | null>(null);

  const charger = async () => {
    try {
      const [r, f] = await Promise.all([lireResultats(apprenant), compterFichesFormation(modules)]);
      setResultats(r);
      setFiches(f);
    } catch {
      setMessage('Lecture des résultats de formation impossible.');
    }
  };
  useEffect(() => {
    void charger();
  }, [apprenant]);

  const resultatDe = (id: string) => resultats.find((r) => r.module_id === id);

  const ouvrirEvaluation = (m: DefinitionModule) => {
    setEnCours(m);
    setReponses(Array(questionsEvaluation(m).length).fill(null));
    setMessage('');
  };

  const corriger = async (e: Event) => {
    e.preventDefault();
    if (!enCours) return;
    try {
      const issue = await passerEvaluation(apprenant, enCours, reponses);
      setMessage(issue.message);
      if (!issue.ok) return;
      setEnCours(null);
      setReponses([]);
      await charger();
    } catch {
      setMessage("L'enregistrement de votre note a échoué. Réessayez.");
    }
  };

  const questions = enCours ? questionsEvaluation(enCours) : [];
  const ids = modules.map((m) => m.id);

  return (
    <section class="mirelo-carte mirelo-formation" data-testid="ecran-formation" aria-labelledby="formation-titre">
      <h1 id="formation-titre">Formation officielle — {identiteApplication.nom}</h1>
      <p data-testid="formation-progression">
        Apprenant : {apprenant} · Progression : {modulesReussis(resultats)} module(s) réussi(s) sur {modules.length}{' '}
        (seuil de réussite : 14/20).
      </p>

      {message && (
        <p class="mirelo-info" role="status" data-testid="formation-message">
          {message}{' '}
          <button type="button" class="mirelo-bouton mirelo-bouton-petit" onClick={() => setMessage('')}>
            Fermer
          </button>
        </p>
      )}

      {enCours && (
        <form class="mirelo-carte mirelo-quiz" data-testid="quiz-formation" onSubmit={corriger}>
          <h2>Évaluation vérifiée — {enCours.nom} (notée sur 20)</h2>
          {questions.map((q, i) => (
            <fieldset key={q.id}>
              <legend>
                Question {i + 1}/5 — {q.enonce}
              </legend>
              {q.options.map((option, j) => (
                <label key={j} class="mirelo-quiz-option">
                  <input
                    type="radio"
                    name={`quiz-${q.id}`}
                    checked={reponses[i] === j}
                    onChange={() => setReponses((r) => r.map((v, k) => (k === i ? j : v)))}
                  />{' '}
                  {option}
                </label>
              ))}
            </fieldset>
          ))}
          <div class="mirelo-actions">
            <button
              type="button"
              class="mirelo-bouton"
              onClick={() => {
                setEnCours(null);
                setReponses([]);
              }}
            >
              Annuler
            </button>
            <button type="submit" class="mirelo-bouton mirelo-bouton-principal" data-testid="soumettre-quiz-formation">
              Corriger et noter (/20)
            </button>
          </div>
        </form>
      )}

      <div class="mirelo-formation-modules">
        {modules.map((m) => {
          const r = resultatDe(m.id);
          const b = badge(r?.note);
          return (
            <article key={m.id} class="mirelo-carte" data-testid={`formation-${m.id}`}>
              <h2>{m.nom}</h2>
              <p>
                Exercice guidé sur « {m.objetCentral} » · Fiches d'entraînement créées : {fiches[m.id] ?? 0} · Note :{' '}
                {r ? `${r.note}/20` : 'À évaluer'}
              </p>
              <span class={`mirelo-badge ${b.classe}`}>{b.texte}</span>
              <div class="mirelo-actions">
                <button type="button" class="mirelo-bouton" onClick={() => onEntrainer(m.id)}>
                  S'entraîner en mode formation
                </button>
                <button
                  type="button"
                  class="mirelo-bouton"
                  onClick={() => ouvrirEvaluation(m)}
                  data-testid={`evaluer-${m.id}`}
                >
                  Passer l'évaluation (/20)
                </button>
                {r && r.note >= SEUIL_REUSSITE && (
                  <button
                    type="button"
                    class="mirelo-bouton mirelo-bouton-principal"
                    onClick={() => setTitre(demandeCertificat(r, m))}
                    data-testid={`certificat-${m.id}`}
                  >
                    Certificat officiel
                  </button>
                )}
              </div>
            </article>
          );
        })}
      </div>

      {tousReussis(ids, resultats) && (
        <article class="mirelo-carte mirelo-formation-diplome" data-testid="carte-diplome">
          <h2>Diplôme officiel MIRELO de fin de formation acquis</h2>
          <p>Tous les 5 modules ont atteint le seuil de 14/20.</p>
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-principal"
            onClick={() =>
              setTitre(demandeDiplome(apprenant, identiteApplication.prefixeProduit, aujourdhui(), maintenant()))
            }
            data-testid="ouvrir-diplome"
          >
            Ouvrir le diplôme officiel MIRELO
          </button>
        </article>
      )}

      {titre && <FenetreTitre demande={titre} onFermer={() => setTitre(null)} />}
    </section>
  );
}

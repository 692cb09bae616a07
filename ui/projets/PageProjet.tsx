// One project on one page: its progress, budget, providers, procedures and savings, and what is
// due, each record opening its sheet; the page saved as an A4 PDF.
import './projets.css';
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { delaiEcheance, type Echeance } from '../core/echeances';
import { formaterMontant, type Somme } from '../core/formats';
import { maintenant } from '../core/horloge';
import type { ResumeProjet } from '../core/projet';
import { exporterPdf, messageExportPdf, type StructureOrganisation } from '../documents';
import { MODULES } from '../model/definitions';
import { documentProjet, nomFichierProjet, titreProjet } from './documentProjet';
import { GraphiqueBudget, GraphiqueEpargne } from './Graphiques';
import { type TablesLues, useProjet } from './lecture';

export const MESSAGE_PROJET_ABSENT = "Ce projet n'existe plus : il a peut-être été supprimé.";

const [M1, M2, M3, M4, M5] = MODULES.map((m) => m.id);

export interface PropsPageProjet {
  /** The project's record id. */
  projetId: string;
  formation: boolean;
  /** Collaborator mode only: the latest copy of the owner's stores, by store name. */
  tablesExternes?: TablesLues;
  structure: StructureOrganisation;
  /** Changes whenever records were written, so the page reads them again. */
  version: unknown;
  onOuvrirFiche: (moduleId: string, id: string) => void;
}

const texte = (v: unknown) => (v == null ? '' : String(v).trim());

/** Rows of a section drawn before "Afficher les … autres": a large project stays quick to open. */
const LIGNES_PAR_SECTION = 20;

/** The rows to draw, and the button that draws the rest. */
function useLimite<T>(lignes: readonly T[]): [readonly T[], ComponentChildren] {
  const [toutes, setToutes] = useState(false);
  if (toutes || lignes.length <= LIGNES_PAR_SECTION) return [lignes, null];
  const bouton = (
    <button type="button" class="mirelo-bouton mirelo-bouton-petit" onClick={() => setToutes(true)}>
      Afficher les {lignes.length - LIGNES_PAR_SECTION} autres
    </button>
  );
  return [lignes.slice(0, LIGNES_PAR_SECTION), bouton];
}

function Lien({ moduleId, id, children, onOuvrir }: { moduleId: string; id: string; children: ComponentChildren; onOuvrir: PropsPageProjet['onOuvrirFiche'] }) {
  return (
    <button type="button" class="mirelo-lien-fiche" onClick={() => onOuvrir(moduleId, id)}>
      {children}
    </button>
  );
}

const Exemple = ({ oui }: { oui: boolean }) => (oui ? <span class="mirelo-echeance-exemple">Exemple</span> : null);

function Delai({ jours }: { jours: number | null }) {
  if (jours === null) return null;
  return <span class={jours < 0 ? 'mirelo-projet-retard' : undefined}>{delaiEcheance(jours)}</span>;
}

/** A section with its heading, and a note instead of the table when it has no line. */
function Section(p: { id: string; titre: string; vide: boolean; children: ComponentChildren; total?: ComponentChildren }) {
  return (
    <section class="mirelo-carte mirelo-projet-section" aria-labelledby={`titre-${p.id}`} data-testid={p.id}>
      <h2 id={`titre-${p.id}`}>{p.titre}</h2>
      {p.vide ? <p class="mirelo-texte-doux">Aucun enregistrement pour ce projet.</p> : p.children}
      {p.total}
    </section>
  );
}

/** A table that scrolls sideways on its own when the window is narrower than it. */
function Tableau(p: { legende: string; entetes: string[]; nombres: number; children: ComponentChildren }) {
  const premierNombre = p.entetes.length - p.nombres;
  return (
    // biome-ignore lint/a11y/noNoninteractiveTabindex: a scrolling region must take the keyboard's focus
    <div class="mirelo-projet-defilement" tabIndex={0} role="region" aria-label={p.legende}>
      <table class="mirelo-table mirelo-projet-table">
        <thead>
          <tr>
            {p.entetes.map((e, i) => (
              <th key={e} scope="col" class={i >= premierNombre ? 'mirelo-projet-nombre' : undefined}>
                {e}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{p.children}</tbody>
      </table>
    </div>
  );
}

function Progression({ r }: { r: ResumeProjet }) {
  const { terminees, total, pourcent } = r.progression;
  return (
    <div class="mirelo-projet-progression" data-testid="progression-etapes">
      <progress max={100} value={pourcent} aria-label="Étapes terminées" />
      <span>
        {terminees} terminée(s) sur {total} — {pourcent} %
      </span>
    </div>
  );
}

function LignesAFaire({ r, onOuvrir }: { r: ResumeProjet; onOuvrir: PropsPageProjet['onOuvrirFiche'] }) {
  const [lignes, plus] = useLimite<Echeance>([...r.aFaire.retard, ...r.aFaire.sept, ...r.aFaire.trente]);
  if (lignes.length === 0) return <p class="mirelo-texte-doux">Rien en retard ni à échéance dans les 30 prochains jours.</p>;
  return (
    <>
      <ul class="mirelo-projet-a-faire">
        {lignes.map((e) => (
          <li key={`${e.moduleId}-${e.id}`}>
            <button
              type="button"
              class={`mirelo-ligne-echeance mirelo-echeance-${e.groupe}`}
              onClick={() => onOuvrir(e.moduleId, e.id)}
            >
              <span class="mirelo-echeance-nom">
                <Exemple oui={e.exemple} /> {e.libelle}
              </span>{' '}
              <span class="mirelo-echeance-projet">{MODULES.find((m) => m.id === e.moduleId)?.nomCourt}</span>{' '}
              <span class="mirelo-echeance-delai">
                {e.date} · {delaiEcheance(e.jours)}
              </span>
            </button>
          </li>
        ))}
      </ul>
      {plus}
    </>
  );
}

function Contenu({ r, p }: { r: ResumeProjet; p: PropsPageProjet }) {
  const devise = p.structure.devise;
  const m = (v: Somme) => formaterMontant(v, devise);
  const projet = r.projet;
  const [message, setMessage] = useState<{ texte: string; erreur: boolean } | null>(null);
  const [occupe, setOccupe] = useState(false);
  const ouvrir = p.onOuvrirFiche;

  async function exporter() {
    setOccupe(true);
    setMessage(null);
    const instant = maintenant();
    try {
      const resultat = await exporterPdf(documentProjet(r, p.structure, instant), nomFichierProjet(r, instant));
      setMessage({ texte: messageExportPdf(resultat, 'portrait'), erreur: !resultat.ok });
    } catch (e) {
      setMessage({ texte: messageExportPdf(null, 'portrait', e), erreur: true });
    } finally {
      setOccupe(false);
    }
  }

  const nombreAFaire = r.aFaire.retard.length + r.aFaire.sept.length + r.aFaire.trente.length;
  const [etapes, plusEtapes] = useLimite(r.etapes);
  const [budget, plusBudget] = useLimite(r.budget.lignes);
  const [prestataires, plusPrestataires] = useLimite(r.prestataires.lignes);
  const [demarches, plusDemarches] = useLimite(r.demarches);
  return (
    <div class="mirelo-page-projet" data-testid="page-projet">
      <header class="mirelo-projet-entete">
        <div>
          <h1 data-testid="titre-page-projet">
            <Exemple oui={projet.est_exemple === true} /> {titreProjet(r)}
          </h1>
          <p class="mirelo-texte-doux">
            {[texte(projet.code_projet), texte(projet.statut), texte(projet.lieu_projet), texte(projet.date_echeance) && `Échéance cible ${texte(projet.date_echeance)}`]
              .filter(Boolean)
              .join(' · ')}
          </p>
        </div>
        <div class="mirelo-actions">
          <button type="button" class="mirelo-bouton" onClick={() => ouvrir(M1, texte(projet.id))} data-testid="bouton-fiche-projet">
            Fiche du projet
          </button>
          <button type="button" class="mirelo-bouton mirelo-bouton-principal" onClick={exporter} disabled={occupe} data-testid="bouton-pdf-projet">
            {occupe ? 'Génération du PDF…' : 'Exporter PDF'}
          </button>
        </div>
      </header>
      {message && (
        <p class={`mirelo-info${message.erreur ? ' mirelo-info-erreur' : ''}`} role="status" data-testid="message-projet">
          {message.texte}
        </p>
      )}

      <div class="mirelo-projet-synthese">
        <section class="mirelo-carte" aria-labelledby="titre-avancement" data-testid="carte-avancement">
          <h2 id="titre-avancement">Avancement des étapes</h2>
          <Progression r={r} />
        </section>
        <section class="mirelo-carte" aria-labelledby="titre-graphique-budget">
          <h2 id="titre-graphique-budget">Budget</h2>
          <GraphiqueBudget prevu={r.budget.prevu} paye={r.budget.paye} reste={r.budget.reste} devise={devise} />
        </section>
        <section class="mirelo-carte" aria-labelledby="titre-graphique-epargne">
          <h2 id="titre-graphique-epargne">Épargne — {r.epargne.pourcent} % du budget cible</h2>
          <GraphiqueEpargne total={r.epargne.total} cible={r.epargne.cible} devise={devise} />
        </section>
      </div>

      <section class="mirelo-carte mirelo-projet-section" aria-labelledby="titre-projet-a-faire" data-testid="projet-a-faire">
        <h2 id="titre-projet-a-faire">À faire ({nombreAFaire})</h2>
        <LignesAFaire r={r} onOuvrir={ouvrir} />
      </section>

      <Section id="projet-etapes" titre={`Étapes (${r.etapes.length})`} vide={r.etapes.length === 0}>
        <Tableau legende="Étapes du projet" entetes={['Étape', 'Statut', 'Date limite', 'Délai']} nombres={0}>
          {etapes.map((e) => (
            <tr key={e.id}>
              <td data-label="Étape">
                <Exemple oui={e.exemple} /> <Lien moduleId={M2} id={e.id} onOuvrir={ouvrir}>{e.libelle}</Lien>
              </td>
              <td data-label="Statut">{e.statut}</td>
              <td data-label="Date limite">{e.date}</td>
              <td data-label="Délai">
                <Delai jours={e.jours} />
              </td>
            </tr>
          ))}
        </Tableau>
        {plusEtapes}
      </Section>

      <Section
        id="projet-budget"
        titre={`Budget, devis et dépenses (${r.budget.lignes.length})`}
        vide={r.budget.lignes.length === 0}
        total={
          <p class="mirelo-projet-total" data-testid="total-budget">
            Total : prévu {m(r.budget.prevu)} · payé {m(r.budget.paye)} · reste à payer {m(r.budget.reste)}
          </p>
        }
      >
        <Tableau legende="Budget du projet" entetes={['Poste', 'Prestataire', 'Statut', 'Prévu', 'Payé', 'Reste à payer']} nombres={3}>
          {budget.map((b) => (
            <tr key={b.id}>
              <td data-label="Poste">
                <Exemple oui={b.exemple} /> <Lien moduleId={M3} id={b.id} onOuvrir={ouvrir}>{b.libelle}</Lien>
              </td>
              <td data-label="Prestataire">{b.fournisseur}</td>
              <td data-label="Statut">{b.statut}</td>
              <td class="mirelo-projet-nombre" data-label="Prévu">{m(b.prevu)}</td>
              <td class="mirelo-projet-nombre" data-label="Payé">{m(b.paye)}</td>
              <td class="mirelo-projet-nombre" data-label="Reste à payer">{m(b.reste)}</td>
            </tr>
          ))}
        </Tableau>
        {plusBudget}
      </Section>

      <Section
        id="projet-prestataires"
        titre={`Contacts et prestataires (${r.prestataires.lignes.length})`}
        vide={r.prestataires.lignes.length === 0}
        total={
          <p class="mirelo-projet-total" data-testid="total-prestataires">
            Soldes des contrats {m(r.prestataires.soldeContrats)} · reste sur le budget {m(r.prestataires.resteBudget)}
          </p>
        }
      >
        <Tableau legende="Prestataires du projet" entetes={['Nom', 'Rôle', 'Statut', 'Solde du contrat', 'Reste sur le budget']} nombres={2}>
          {prestataires.map((pr) => (
            <tr key={pr.id ?? `budget-${pr.nom}`}>
              <td data-label="Nom">
                <Exemple oui={pr.exemple} />{' '}
                {pr.id === null ? pr.nom : <Lien moduleId={M4} id={pr.id} onOuvrir={ouvrir}>{pr.nom}</Lien>}
              </td>
              <td data-label="Rôle">{pr.role || (pr.id === null ? 'Prestataire du budget' : '')}</td>
              <td data-label="Statut">{pr.statut}</td>
              <td class="mirelo-projet-nombre" data-label="Solde du contrat">{pr.id === null ? '—' : m(pr.soldeContrat)}</td>
              <td class="mirelo-projet-nombre" data-label="Reste sur le budget">{m(pr.resteBudget)}</td>
            </tr>
          ))}
        </Tableau>
        {plusPrestataires}
      </Section>

      <Section
        id="projet-demarches"
        titre={`Démarches et épargne (${r.demarches.length})`}
        vide={r.demarches.length === 0}
        total={
          <p class="mirelo-projet-total" data-testid="total-epargne">
            Épargne cumulée {m(r.epargne.total)} sur un budget cible de {m(r.epargne.cible)}
          </p>
        }
      >
        <Tableau legende="Démarches et épargne du projet" entetes={['Intitulé', 'Nature', 'Statut', 'Échéance / Validité', 'Délai', 'Montant']} nombres={1}>
          {demarches.map((d) => (
            <tr key={d.id}>
              <td data-label="Intitulé">
                <Exemple oui={d.exemple} /> <Lien moduleId={M5} id={d.id} onOuvrir={ouvrir}>{d.libelle}</Lien>
              </td>
              <td data-label="Nature">{d.type}</td>
              <td data-label="Statut">{d.statut}</td>
              <td data-label="Échéance / Validité">{d.date}</td>
              <td data-label="Délai">
                <Delai jours={d.jours} />
              </td>
              <td class="mirelo-projet-nombre" data-label="Montant">{m(d.montant)}</td>
            </tr>
          ))}
        </Tableau>
        {plusDemarches}
      </Section>
    </div>
  );
}

export function PageProjet(p: PropsPageProjet) {
  const lecture = useProjet(p.projetId, p.formation, p.tablesExternes, p.version);
  if (lecture.etat === 'lecture') return <p role="status" aria-busy="true">Lecture du projet…</p>;
  if (lecture.etat === 'absent' || lecture.etat === 'erreur') {
    return (
      <p class="mirelo-info mirelo-info-erreur" role="alert" data-testid="page-projet-erreur">
        {lecture.etat === 'absent' ? MESSAGE_PROJET_ABSENT : lecture.message}
      </p>
    );
  }
  return <Contenu r={lecture.resume} p={p} />;
}

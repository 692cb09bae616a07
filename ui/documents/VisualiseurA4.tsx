// In-application A4 preview of a document: pages of 16 (portrait) or 10 (landscape) rows, three
// zoom modes, full screen, and the actions that print, save, share or open the document.
import './documents.css';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { enregistrerFichier } from '../core/hote/fichiers';
import { usePiegeFocus } from '../core/Modale';
import { aujourdhui } from '../core/dates';
import { type AlignementCellule, type DocumentA4, libelleFormat, libelleOrientation, type Orientation } from './a4';
import { paddingCss } from './alignement';
import { morceauxTexte, motInsecable } from './motsLongs';
import {
  echelleAjustee,
  echelleZoom,
  lignesDePage,
  type ModeZoom,
  nombrePagesApercu,
  pourcentage,
  TAILLE_FEUILLE,
} from './apercu';
import type { PdfGenere } from './pdf';
import { SelecteurOrientation } from './SelecteurOrientation';

export interface PropsVisualiseurA4 {
  document: DocumentA4;
  genererPdfBase64: () => Promise<PdfGenere>;
  nomFichierPdf?: string;
  onChangerOrientation?: (orientation: Orientation) => void;
  onImprimer: () => void | Promise<void>;
  onTelechargerPdf: () => void | Promise<void>;
  onOuvrirExterne: () => void | Promise<void>;
  onPartager?: () => void | Promise<void>;
  onFermer: () => void;
  statutOperation?: string | null;
}

const texteErreur = (e: unknown) => (e instanceof Error ? e.message : String(e));

function styleCellule(a: AlignementCellule | undefined, colonne: string | undefined, densite: DocumentA4['densiteTableau']) {
  return { textAlign: a?.h ?? colonne ?? 'left', verticalAlign: a?.v ?? 'middle', padding: paddingCss(a?.pad ?? densite) };
}

/** A cell's text: long runs may break anywhere; a lone date or code never breaks. */
function TexteCellule({ texte }: { texte: string }) {
  if (motInsecable(texte)) return <span class="mirelo-feuille-insecable">{texte}</span>;
  const morceaux = morceauxTexte(texte);
  if (morceaux.length === 1 && !morceaux[0].secable) return <>{texte}</>;
  return (
    <>
      {morceaux.map((m, i) =>
        m.secable ? (
          <span key={i} class="mirelo-feuille-mot-long">
            {m.texte}
          </span>
        ) : (
          m.texte
        ),
      )}
    </>
  );
}

export function VisualiseurA4(p: PropsVisualiseurA4) {
  const doc = p.document;
  const orientation: Orientation = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const format = libelleFormat(orientation);
  const pages = nombrePagesApercu(doc.lignes.length, orientation);
  const [page, setPage] = useState(0);
  const [mode, setMode] = useState<ModeZoom>('largeur');
  const [echelle, setEchelle] = useState(1);
  const [pleinEcran, setPleinEcran] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [occupe, setOccupe] = useState(false);
  const boite = useRef<HTMLDivElement>(null);
  const scene = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, p.onFermer);

  // A new orientation or title starts again at the first page, fitted to the width.
  useEffect(() => {
    setPage(0);
    setMode('largeur');
  }, [orientation, doc.titre]);

  useLayoutEffect(() => {
    if (mode === 'manuel') return undefined;
    const ajuster = () => {
      const el = scene.current;
      if (!el) return;
      const cible = echelleAjustee(mode, { largeur: el.clientWidth, hauteur: el.clientHeight }, orientation);
      setEchelle((e) => (Math.abs(e - cible) > 0.004 ? cible : e));
    };
    ajuster();
    const observateur = typeof ResizeObserver === 'function' ? new ResizeObserver(ajuster) : null;
    if (scene.current) observateur?.observe(scene.current);
    window.addEventListener('resize', ajuster);
    return () => {
      observateur?.disconnect();
      window.removeEventListener('resize', ajuster);
    };
  }, [mode, page, orientation, pleinEcran]);

  function zoomer(sens: 1 | -1) {
    setMode('manuel');
    setEchelle(echelleZoom(echelle, sens));
  }

  async function action(enCours: string, fn: () => unknown) {
    if (occupe) return;
    setOccupe(true);
    setMessage(enCours);
    try {
      await fn();
      setMessage(null);
    } catch (e) {
      setMessage(texteErreur(e));
    } finally {
      setOccupe(false);
    }
  }

  async function partager() {
    if (p.onPartager) return action('Préparation du partage PDF…', p.onPartager);
    if (occupe) return;
    setOccupe(true);
    setMessage('Préparation du partage PDF…');
    try {
      const { base64, avertissement } = await p.genererPdfBase64();
      const nom = p.nomFichierPdf || `document-mirelo-${orientation}.pdf`;
      const r = await enregistrerFichier(nom, 'application/pdf', base64, false);
      const fait = r.ok ? `Fichier prêt à partager : ${r.chemin ?? nom}` : r.message;
      setMessage(r.ok && avertissement ? `${fait} ${avertissement}` : fait);
    } catch {
      setMessage('Partage PDF impossible.');
    } finally {
      setOccupe(false);
    }
  }

  const [debut, fin] = lignesDePage(page, orientation);
  const derniere = page === pages - 1;
  const feuille = TAILLE_FEUILLE[orientation];
  const s = doc.structure;
  const fiche = doc.typeDocument === 'fiche';
  const densite = doc.densiteTableau ?? 'normal';
  const droite = [
    ...(s.mentionsDroite ?? '').split('\n'),
    doc.reference ? `Réf. : ${doc.reference}` : '',
    `Date : ${doc.dateDocument || aujourdhui()}`,
    `Format : ${format}`,
  ].filter((l) => l.trim() !== '');
  const signature = s.apposerSignature && s.signatureDataUrl ? s.signatureDataUrl : undefined;
  const cachet = s.apposerCachet && s.cachetDataUrl ? s.cachetDataUrl : undefined;
  const nomSignataire = [s.signataireTitre?.trim(), s.signataireNom?.trim()].filter(Boolean).join(' ');
  const statut = message ?? p.statutOperation;

  return (
    <div class="mirelo-voile mirelo-visualiseur-voile">
      <div
        ref={boite}
        role="dialog"
        aria-modal="true"
        aria-label={`Visualiseur PDF A4 : ${doc.titre}`}
        class={pleinEcran ? 'mirelo-visualiseur mirelo-visualiseur-plein' : 'mirelo-visualiseur'}
        data-testid="visualiseur-a4-interne"
      >
        <div class="mirelo-visualiseur-haut">
          <button type="button" class="mirelo-bouton" aria-label="Retour à l'écran précédent" onClick={p.onFermer}>
            Retour
          </button>
          <h2 class="mirelo-visualiseur-titre">{doc.titre}</h2>
          <button type="button" class="mirelo-bouton" aria-label="Fermer le visualiseur documentaire" onClick={p.onFermer}>
            Fermer
          </button>
        </div>
        <div class="mirelo-visualiseur-outils">
          {p.onChangerOrientation && (
            <SelecteurOrientation
              valeur={orientation}
              type={doc.typeDocument}
              compact
              prefixe="doc-orientation"
              onChange={p.onChangerOrientation}
            />
          )}
          {/* On the phone the tools keep one row: arrows shown, the words still read out. */}
          <button type="button" class="mirelo-bouton mirelo-bouton-petit" disabled={page === 0} onClick={() => setPage(page - 1)}>
            <span class="mirelo-visualiseur-court" aria-hidden="true">
              ‹
            </span>
            <span class="mirelo-visualiseur-large">Préc.</span>
          </button>
          <span data-testid="doc-page">
            <span class="mirelo-visualiseur-large">Page </span>
            {page + 1} / {pages}
          </span>
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-petit"
            disabled={page >= pages - 1}
            onClick={() => setPage(page + 1)}
          >
            <span class="mirelo-visualiseur-court" aria-hidden="true">
              ›
            </span>
            <span class="mirelo-visualiseur-large">Suiv.</span>
          </button>
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-petit"
            aria-label="Zoom arrière"
            data-testid="doc-zoom-moins"
            onClick={() => zoomer(-1)}
          >
            −
          </button>
          <span data-testid="doc-zoom-pct">{pourcentage(echelle)}</span>
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-petit"
            aria-label="Zoom avant"
            data-testid="doc-zoom-plus"
            onClick={() => zoomer(1)}
          >
            +
          </button>
          {(['largeur', 'page'] as const).map((m) => (
            <button
              key={m}
              type="button"
              class={`mirelo-bouton mirelo-bouton-petit${mode === m ? ' mirelo-actif' : ''}${m === 'page' ? ' mirelo-visualiseur-bureau' : ''}`}
              title={m === 'largeur' ? 'Ajuster à la largeur' : 'Ajuster à la page entière'}
              aria-pressed={mode === m}
              data-testid={m === 'largeur' ? 'doc-zoom-fit' : 'doc-zoom-page'}
              onClick={() => setMode(m)}
            >
              {m === 'largeur' ? 'Largeur' : 'Page'}
            </button>
          ))}
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-petit mirelo-visualiseur-bureau"
            onClick={() => setPleinEcran(!pleinEcran)}
          >
            {pleinEcran ? 'Réduire' : 'Plein écran'}
          </button>
        </div>
        {/* Focusable and named, so that the page can be scrolled with the keyboard. */}
        <div
          class="mirelo-visualiseur-scene"
          ref={scene}
          tabIndex={0}
          role="region"
          aria-label={`Feuille A4 : ${doc.titre}`}
          data-testid="doc-scene"
        >
          <div style={{ width: `${feuille.largeur * echelle}px`, height: `${feuille.hauteur * echelle}px` }}>
            <div
              class="mirelo-feuille-a4"
              data-testid="feuille-a4"
              style={{ width: `${feuille.largeur}px`, minHeight: `${feuille.hauteur}px`, transform: `scale(${echelle})` }}
            >
              <div class="mirelo-feuille-bande" />
              <div class="mirelo-feuille-entete">
                <div>
                  <div class="mirelo-feuille-org">{s.nomOrganisme}</div>
                  {(s.niveaux ?? []).filter((n) => n.trim() !== '').map((n, i) => (
                    <div key={i} class="mirelo-feuille-niveau">
                      {n}
                    </div>
                  ))}
                </div>
                <div class="mirelo-feuille-logo">{s.afficherLogo && s.logoDataUrl && <img src={s.logoDataUrl} alt="Logo" />}</div>
                <div class="mirelo-feuille-droite">
                  {droite.map((l, i) => (
                    <div key={i}>{l}</div>
                  ))}
                </div>
              </div>
              <h3 class="mirelo-feuille-titre">{doc.titre.toUpperCase()}</h3>
              <p class="mirelo-feuille-format">
                Format {libelleOrientation(orientation)} ({orientation === 'landscape' ? '297 × 210' : '210 × 297'} mm)
                {doc.entetes.length > 0 ? ` · ${doc.entetes.length} colonnes` : ''}
              </p>
              {doc.entetes.length > 0 && (
                <table class="mirelo-feuille-table" data-testid="feuille-table">
                  <thead>
                    <tr>
                      {doc.entetes.map((t, i) => (
                        <th key={i} style={styleCellule(doc.alignementsEntetes?.[i], doc.alignements[i], densite)}>
                          <TexteCellule texte={t} />
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {doc.lignes.slice(debut, fin).map((ligne, r) => (
                      <tr key={debut + r}>
                        {doc.entetes.map((_, i) => (
                          <td
                            key={i}
                            class={fiche && (i === 0 || i === 2) ? 'mirelo-feuille-rubrique' : undefined}
                            style={styleCellule(doc.alignementsCellules?.[debut + r]?.[i], doc.alignements[i], densite)}
                          >
                            <TexteCellule texte={ligne[i] ?? ''} />
                          </td>
                        ))}
                      </tr>
                    ))}
                    {derniere && doc.ligneTotaux && doc.ligneTotaux.length > 0 && (
                      <tr class="mirelo-feuille-totaux" data-testid="feuille-totaux">
                        {doc.entetes.map((_, i) => (
                          <td key={i} style={{ textAlign: doc.alignements[i] ?? (i === 0 ? 'left' : 'right') }}>
                            <TexteCellule texte={doc.ligneTotaux?.[i] ?? ''} />
                          </td>
                        ))}
                      </tr>
                    )}
                  </tbody>
                </table>
              )}
              {derniere && doc.signable && (
                <div class="mirelo-feuille-signature" data-testid="feuille-signature">
                  <div>
                    Fait à {s.villeSignature?.trim() || '________'}, le {doc.dateDocument || aujourdhui()}
                  </div>
                  <div>
                    <b>{s.signataireFonction?.trim() || 'Le Responsable'}</b>
                  </div>
                  {signature || cachet ? (
                    <>
                      <div class="mirelo-feuille-images">
                        {signature && <img src={signature} alt="Signature" class="mirelo-feuille-img-signature" />}
                        {cachet && <img src={cachet} alt="Cachet" class="mirelo-feuille-img-cachet" />}
                      </div>
                      <div class="mirelo-feuille-note">Signature importée</div>
                    </>
                  ) : (
                    <div class="mirelo-feuille-place">Signature et cachet</div>
                  )}
                  {nomSignataire && <div class="mirelo-feuille-nom">{nomSignataire}</div>}
                </div>
              )}
              <div class="mirelo-feuille-pied">
                <span>{s.nomOrganisme}</span>
                <span>
                  {format} · Page {page + 1} / {pages}
                </span>
              </div>
            </div>
          </div>
        </div>
        <div class="mirelo-visualiseur-bas">
          <p class="mirelo-visualiseur-statut" role="status" data-testid="doc-statut">
            {statut ?? ''}
          </p>
          <button
            type="button"
            class="mirelo-bouton"
            disabled={occupe}
            data-testid="doc-imprimer"
            onClick={() => action(`Ouverture de la boîte d'impression ${format}…`, p.onImprimer)}
          >
            Imprimer
          </button>
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-principal"
            disabled={occupe}
            data-testid="doc-enregistrer-pdf"
            onClick={() => action(`Enregistrement du PDF ${format}…`, p.onTelechargerPdf)}
          >
            Enregistrer PDF
          </button>
          <button type="button" class="mirelo-bouton" disabled={occupe} data-testid="doc-partager" onClick={partager}>
            Partager
          </button>
          <button
            type="button"
            class="mirelo-bouton"
            disabled={occupe}
            title="Ouvrir dans une application PDF externe (facultatif)"
            data-testid="doc-externe"
            onClick={() => action(`Enregistrement du PDF ${format}…`, p.onOuvrirExterne)}
          >
            Externe
          </button>
        </div>
      </div>
    </div>
  );
}

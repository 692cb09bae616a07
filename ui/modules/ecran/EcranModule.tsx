// The one screen of every business module: list with indicators, search, filter and sort; the record
// sheet; the form; deletion after confirmation; CSV exchange. Writes go to the local record store, or
// in collaborator mode to the owner's device through the external mutation function.
import './ecran.css';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { droitsDuRole } from '../../model/roles';
import { type FicheModule, type SuppressionFaite, supprimerFichesAnnulables } from '../../core/fiches';
import { ouvrirWhatsApp } from '../../core/hote/whatsapp';
import { type DefinitionModule, evaluerIndicateurs, fichesPourIndicateurs, type Valeurs } from '../../model/definitions';
import { exporterCsv } from '../echangeCsv';
import { formaterMontant } from '../../core/formats';
import { maintenant } from '../../core/horloge';
import { FormulaireModule, type MutationExterne } from '../formulaire/FormulaireModule';
import {
  champStatut,
  elaguerSelection,
  type EtatListe,
  etatListeInitial,
  etatVide,
  FILTRE_TOUS,
  filtrerFiches,
  indexerListe,
  libelleEnregistrement,
  libelleSelection,
  ligneEntete,
  limitePourMontrer,
  MESSAGE_CHARGEMENT,
  MESSAGE_CREATION_REFUSEE,
  MESSAGE_MODIFICATION_REFUSEE,
  MESSAGE_SUPPRESSION_REFUSEE,
  MESSAGE_SUPPRESSION_REFUSEE_PAR_MAITRE,
  messageSuppression,
  triApresClic,
  trierFiches,
} from '../liste';
import { chargerDonnees, type TablesExternes } from './chargement';
import { ecouterRaccourcis } from '../../core/raccourcis';
import { FiltrePeriode } from './FiltrePeriode';
import { champDatePrincipal, filtrerParPeriode, PERIODE_TOUS, titreAvecPeriode } from '../../core/periodes';
import { FicheDetail } from './FicheDetail';
import { useImportCsv } from './ImportCsv';
import { useAnnulation } from './Annulation';
import { ModaleSuppression } from './ModaleSuppression';
import { MESSAGE_WHATSAPP_FICHE, recapitulatifFiche } from './recapitulatif';
import { TableBureau } from './TableBureau';
import { TableTelephone } from './TableTelephone';
import { BarreAlignement } from './BarreAlignement';
import { MESSAGE_GENERATION_PDF, type TypeDoc, useDocumentsModule } from './documents';
import {
  compterAjustements,
  genererPdfBase64,
  SelecteurOrientation,
  type StructureOrganisation,
  structureParDefaut,
  VisualiseurA4,
} from '../../documents';

/** Rows drawn at a time in the list. */
const PAS_AFFICHAGE = 200;
/**
 * Rows painted first after a new search, filter or sort: enough to fill the window, since no row of
 * the list is under 40 px high (a small button between its cell's paddings).
 */
const premieresLignes = () => Math.ceil((window.innerHeight || 1080) / 40);

export interface PropsEcranModule {
  definition: DefinitionModule;
  /** `identifiant` of the signed-in account, written into journal entries and tombstones. */
  utilisateur: string;
  role: string;
  devise: string;
  /** Organisation name heading the shared summary. */
  nomOrganisme: string;
  /** Organisation identity printed on documents; the default one with `devise` when absent. */
  structure?: StructureOrganisation;
  formation: boolean;
  telephone: boolean;
  /** Collaborator mode only: the latest copy of the owner's stores, by store name. */
  tablesExternes?: TablesExternes;
  /** Collaborator mode only: sends one operation to the owner's device. */
  mutationExterne?: MutationExterne;
  onVue?: (vue: VueModule, titre: string) => void;
  onFormulaireModifie?: (modifie: boolean) => void;
  onDonneesModifiees?: () => void;
  onEntrainer?: () => void;
  /** Offered on a project's sheet: opens that project's page. */
  onPageProjet?: (ficheId: string) => void;
  /** What to show once the screen opens instead of the list: a record's sheet, or a new record's form. */
  ouverture?: OuvertureModule;
}

export type OuvertureModule = { fiche: string } | 'nouveau';

type MemoireListe = EtatListe & { defilement: number };

// Search, filter, sort and scroll of each module, kept for the life of the page.
const memoireListes = new Map<string, MemoireListe>();

interface Suppression {
  ids: string[];
  libelle: string;
  /** Records named in the dialog. */
  noms: string[];
  /** The records a CSV import created, removed as a whole. */
  retraitImport?: boolean;
}

/** The three views of the module screen. */
export type VueModule = 'liste' | 'formulaire' | 'fiche';

function titreVue(def: DefinitionModule, vue: VueModule, edition: FicheModule | null): string {
  if (vue === 'formulaire') return `${edition ? 'Modifier' : 'Nouveau'} — ${def.objetCentral}`;
  if (vue === 'fiche') return `Fiche — ${def.objetCentral}`;
  return def.nom;
}

export function EcranModule(p: PropsEcranModule) {
  const def = p.definition;
  const droits = droitsDuRole(p.role);
  const collaborateur = p.tablesExternes !== undefined && !p.formation;

  const [fiches, setFiches] = useState<FicheModule[] | null>(null);
  const [references, setReferences] = useState<Record<string, Valeurs[]>>({});
  const [liste, setListe] = useState<EtatListe>(() => memoireListes.get(def.id) ?? etatListeInitial(def));
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const [vue, setVue] = useState<VueModule>(() => (p.ouverture === 'nouveau' && droits.peutEcrire ? 'formulaire' : 'liste'));
  // The sheet asked for by `ouverture`, opened once the records are read.
  const ficheDemandee = useRef(typeof p.ouverture === 'object' ? p.ouverture.fiche : null);
  const [fiche, setFiche] = useState<FicheModule | null>(null);
  const [edition, setEdition] = useState<FicheModule | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [suppression, setSuppression] = useState<Suppression | null>(null);
  const [outilsOuverts, setOutilsOuverts] = useState(false);
  const [rechargement, setRechargement] = useState(0);
  // The record just saved: once the list is read again, its row is drawn, scrolled to and highlighted.
  const [aMontrer, setAMontrer] = useState<{ id: string; charge: boolean } | null>(null);
  const [enEvidence, setEnEvidence] = useState<string | null>(null);
  const defilementARestaurer = useRef<number | null>(memoireListes.get(def.id)?.defilement ?? null);
  // The list state whose whole step of rows is drawn: a new search, filter or sort paints its first
  // rows at once and the rest of the step just after, in a task of its own queued once that frame is
  // painted (effects run then), so that whatever else waits for the frame goes first.
  const [complete, setComplete] = useState<EtatListe | null>(null);
  useEffect(() => {
    const minuteur = setTimeout(() => setComplete(liste));
    return () => clearTimeout(minuteur);
  }, [liste]);

  const recharger = () => setRechargement((n) => n + 1);
  const structure = useMemo(() => p.structure ?? { ...structureParDefaut(), devise: p.devise }, [p.structure, p.devise]);
  const docs = useDocumentsModule(def, structure, setMessage);
  const apresEcriture = () => {
    recharger();
    p.onDonneesModifiees?.();
  };
  const annulation = useAnnulation(def, {
    utilisateur: p.utilisateur,
    formation: p.formation,
    mutation: collaborateur ? p.mutationExterne : undefined,
    actuelles: () => p.tablesExternes?.[def.table] ?? [],
    onMessage: setMessage,
    apresEcriture,
  });
  const importCsv = useImportCsv(def, {
    peutEcrire: droits.peutEcrire,
    utilisateur: p.utilisateur,
    formation: p.formation,
    mutation: collaborateur ? p.mutationExterne : undefined,
    onMessage: setMessage,
    // Undoing an import deletes: offered to those who may delete, as the owner's device requires.
    onImporte: (texte, crees) => {
      if (droits.peutSupprimer) annulation.offrir(texte, { type: 'import', table: def.table, fiches: crees });
    },
    apresEcriture,
  });

  useEffect(() => {
    let actif = true;
    chargerDonnees(def, p.formation, collaborateur ? p.tablesExternes : undefined).then(
      (donnees) => {
        if (!actif) return;
        setFiches(donnees.fiches);
        setReferences(donnees.references);
        setAMontrer((a) => a && { ...a, charge: true });
        const demandee = ficheDemandee.current !== null && donnees.fiches.find((f) => f.id === ficheDemandee.current);
        ficheDemandee.current = null;
        if (demandee) {
          setFiche(demandee);
          setVue('fiche');
          return;
        }
        // The sheet shows the fresh copy of its record.
        setFiche((courante) => (courante && donnees.fiches.find((f) => f.id === courante.id)) || courante);
      },
      (e) => {
        if (!actif) return;
        setFiches([]);
        setMessage(`Lecture des enregistrements impossible : ${e instanceof Error ? e.message : String(e)}`);
      },
    );
    return () => {
      actif = false;
    };
  }, [def, p.formation, p.tablesExternes, rechargement]);

  useEffect(() => p.onVue?.(vue, titreVue(def, vue, edition)), [vue, edition]);
  useEffect(() => () => p.onFormulaireModifie?.(false), []);

  useLayoutEffect(() => {
    // Only once the whole step is drawn: its first rows alone may leave the page too short.
    if (vue !== 'liste' || fiches === null || defilementARestaurer.current === null || complete !== liste) return;
    window.scrollTo?.(0, defilementARestaurer.current);
    defilementARestaurer.current = null;
  }, [vue, fiches, complete]);

  // Sorted and indexed once per load or sort, then filtered on each key: a filter keeps the sorted order.
  const triees = useMemo(
    () => indexerListe(trierFiches(def, fiches ?? [], liste.colonneTri, liste.sensTri)),
    [def, fiches, liste.colonneTri, liste.sensTri],
  );
  const listees = useMemo(
    () =>
      filtrerParPeriode(def, filtrerFiches(def, triees, liste.recherche, liste.filtreStatut), liste.periode, maintenant()),
    [def, triees, liste.recherche, liste.filtreStatut, liste.periode],
  );
  // Titles of listings of the filtered list name the period.
  const titreListe = (titre: string) => titreAvecPeriode(titre, liste.periode, maintenant());
  const champDate = useMemo(() => def.champs.find((c) => c.cle === champDatePrincipal(def)), [def]);
  const indicateurs = useMemo(() => evaluerIndicateurs(def, fichesPourIndicateurs(listees)), [def, listees]);
  // Laying out thousands of rows takes seconds: rows are drawn by steps, a new search, filter or sort
  // starts again at the first step (a reload after a write does not), and the button below the table
  // reaches every record.
  const [affichage, setAffichage] = useState<{ pour: EtatListe; limite: number }>({
    pour: liste,
    limite: PAS_AFFICHAGE,
  });
  const limite = affichage.pour === liste ? affichage.limite : PAS_AFFICHAGE;
  const restants = listees.length - limite;
  const dessinees = complete === liste ? limite : Math.min(limite, premieresLignes());

  // Records that leave the list leave the selection too: nothing unseen can be deleted.
  useLayoutEffect(() => setSelection((s) => elaguerSelection(s, listees)), [listees]);

  useLayoutEffect(() => {
    if (vue !== 'liste' || !aMontrer?.charge) return;
    const index = listees.findIndex((f) => f.id === aMontrer.id);
    if (index >= limite) {
      setAffichage({ pour: liste, limite: limitePourMontrer(index, limite, PAS_AFFICHAGE) });
      return;
    }
    if (index >= dessinees) return; // its row comes with the rest of the step
    setAMontrer(null);
    if (index < 0) return;
    const selecteur = `[data-testid="ligne-${aMontrer.id.replace(/["\\]/g, '\\$&')}"]`;
    document.querySelector(selecteur)?.scrollIntoView?.({ block: 'center' });
    setEnEvidence(aMontrer.id);
  }, [vue, aMontrer, listees, limite, dessinees]);
  useEffect(() => {
    if (enEvidence === null) return;
    const minuteur = setTimeout(() => setEnEvidence(null), 3000);
    return () => clearTimeout(minuteur);
  }, [enEvidence]);

  function memoriser(etat: EtatListe) {
    memoireListes.set(def.id, { ...etat, defilement: window.scrollY ?? 0 });
  }
  function changerListe(changement: Partial<EtatListe>) {
    const suivant = { ...liste, ...changement };
    setListe(suivant);
    memoriser(suivant);
  }

  function trier(cle: string) {
    const tri = triApresClic({ colonne: liste.colonneTri, sens: liste.sensTri }, cle);
    changerListe({ colonneTri: tri.colonne, sensTri: tri.sens });
  }

  // A message speaks of the view it was given in (a print of the list is not news on a new form).
  function quitterListe(suivante: VueModule) {
    memoriser(liste);
    setOutilsOuverts(false);
    setMessage(null);
    annulation.retirer();
    setVue(suivante);
  }
  function ouvrirFiche(f: FicheModule) {
    setFiche(f);
    quitterListe('fiche');
  }
  function ouvrirFormulaire(f: FicheModule | null) {
    if (!droits.peutEcrire) {
      setMessage(f ? MESSAGE_MODIFICATION_REFUSEE : MESSAGE_CREATION_REFUSEE);
      return;
    }
    setEdition(f);
    quitterListe('formulaire');
  }
  function retourListe() {
    setMessage(null);
    setEdition(null);
    p.onFormulaireModifie?.(false);
    defilementARestaurer.current = memoireListes.get(def.id)?.defilement ?? null;
    setVue('liste');
  }
  // The form decides itself whether it may be left (unsaved changes); an absent handler lets it go.
  function quitterSousVue() {
    if (vue === 'formulaire') {
      const evenement = new Event('mirelo-back-module', { cancelable: true });
      window.dispatchEvent(evenement);
      if (evenement.defaultPrevented) return;
    }
    retourListe();
  }

  function demanderSuppression(aSupprimer: readonly FicheModule[], libelle: string) {
    if (!droits.peutSupprimer) {
      setMessage(MESSAGE_SUPPRESSION_REFUSEE);
      return;
    }
    setSuppression({ ids: aSupprimer.map((f) => f.id), libelle, noms: aSupprimer.map(libelleEnregistrement) });
  }

  async function confirmerSuppression() {
    const demande = suppression;
    if (!demande) return;
    setSuppression(null);
    let faite: Omit<SuppressionFaite, 'table'>;
    try {
      if (collaborateur && p.mutationExterne) {
        for (const id of demande.ids) {
          const issue = await p.mutationExterne({ type: 'delete', table: def.table, id });
          if (!issue.ok && !issue.horsLigne) {
            setMessage(issue.message || MESSAGE_SUPPRESSION_REFUSEE_PAR_MAITRE);
            return;
          }
        }
        // The server keeps its own tombstones: undoing sends the records back, as this page last saw them.
        const ids = new Set(demande.ids);
        faite = { fiches: (fiches ?? []).filter((f) => ids.has(f.id)), tombstones: [], remplacees: [] };
      } else {
        const action = demande.retraitImport ? 'RETRAIT_IMPORT_CSV' : undefined;
        faite = await supprimerFichesAnnulables(def.table, demande.ids, p.utilisateur, action);
      }
    } catch (e) {
      setMessage(`Suppression impossible : ${e instanceof Error ? e.message : String(e)}`);
      return;
    }
    const supprimes = new Set(demande.ids);
    setSelection((s) => new Set([...s].filter((id) => !supprimes.has(id))));
    if (vue === 'fiche' && fiche && supprimes.has(fiche.id)) retourListe();
    recharger();
    p.onDonneesModifiees?.();
    if (demande.retraitImport) importCsv.oublierRetrait();
    const texte = demande.retraitImport
      ? `Import retiré : ${demande.ids.length} fiche(s) supprimée(s).`
      : messageSuppression(demande.ids.length);
    setMessage(texte);
    annulation.offrir(texte, { type: 'suppression', ...faite, table: def.table });
  }

  // Back: close what is open on this screen first; the form handles the event itself while shown.
  useEffect(() => {
    if (vue === 'formulaire') return;
    const surRetour = (e: Event) => {
      if (outilsOuverts) setOutilsOuverts(false);
      else if (suppression) setSuppression(null);
      else if (docs.apercu) docs.fermerApercu();
      else if (vue === 'fiche') retourListe();
      else return;
      e.preventDefault();
    };
    window.addEventListener('mirelo-back-module', surRetour);
    return () => window.removeEventListener('mirelo-back-module', surRetour);
  });

  // Keyboard: Ctrl+N opens a new record's form, "/" or Ctrl+F goes to the search, Escape leaves the
  // form through its unsaved-changes dialog (Ctrl+S is the form's own).
  const champRecherche = useRef<HTMLInputElement>(null);
  useEffect(() =>
    ecouterRaccourcis((action) => {
      if (action === 'nouveau' && vue !== 'formulaire') ouvrirFormulaire(null);
      else if (action === 'chercher-liste' && vue === 'liste') champRecherche.current?.focus();
      else if (action === 'quitter-formulaire' && vue === 'formulaire') quitterSousVue();
      else return false;
      return true;
    }),
  );

  async function exporter() {
    setOutilsOuverts(false);
    const resultat = await exporterCsv(def, listees);
    if (resultat) setMessage(resultat.message);
  }

  async function partager(f: FicheModule) {
    await ouvrirWhatsApp(recapitulatifFiche(def, f, p.nomOrganisme, p.devise));
    setMessage(MESSAGE_WHATSAPP_FICHE);
  }

  const barreMessage = message !== null && (
    <div class="mirelo-info mirelo-info-module" role="status" data-testid="message-info-module">
      <span>{message}</span>
      {annulation.bouton(message)}
      {droits.peutSupprimer && importCsv.retirable?.message === message && (
        <button
          type="button"
          class="mirelo-bouton mirelo-bouton-petit"
          data-testid="retirer-import"
          onClick={() => {
            const n = importCsv.retirable?.ids.length ?? 0;
            setSuppression({
              ids: importCsv.retirable?.ids ?? [],
              libelle: `les ${n} fiche(s) créée(s) par cet import`,
              noms: [],
              retraitImport: true,
            });
          }}
        >
          Retirer cet import
        </button>
      )}
      {docs.fichierOuvrable?.message === message && (
        <button type="button" class="mirelo-bouton mirelo-bouton-petit" data-testid="ouvrir-fichier" onClick={docs.ouvrirFichier}>
          Ouvrir le fichier
        </button>
      )}
      <button type="button" class="mirelo-bouton-icone" aria-label="Fermer le message" onClick={() => setMessage(null)}>
        Fermer
      </button>
    </div>
  );

  const selecteurOrientation = (type: TypeDoc) => (
    <SelecteurOrientation
      valeur={docs.orientations[type]}
      type={type}
      compact
      prefixe={`orientation-${type}`}
      onChange={(o) => docs.changerOrientation(type, o)}
    />
  );

  // A PDF button: shows the work under way and cannot be pressed twice.
  const boutonPdf = (cle: string, libelle: string, faire: () => void, attributs: Record<string, unknown> = {}) => (
    <button
      type="button"
      class="mirelo-bouton"
      {...attributs}
      aria-busy={docs.occupe === cle}
      disabled={docs.occupe !== null || attributs.disabled === true}
      onClick={faire}
    >
      {docs.occupe === cle ? MESSAGE_GENERATION_PDF : libelle}
    </button>
  );

  const progressionPdf = docs.progression !== null && (
    <p class="mirelo-info" role="status" data-testid="progression-pdf">
      {`${MESSAGE_GENERATION_PDF} (${docs.progression.lignes} enregistrements) — `}
      {docs.progression.pourcent === null ? (
        'mise en page'
      ) : (
        // Determinate only: a moving indeterminate bar would redraw the page all along the work.
        <>
          {`${docs.progression.pourcent} % `}
          <progress aria-label="Génération du PDF" max={100} value={docs.progression.pourcent} />
        </>
      )}
    </p>
  );

  const apercu = docs.apercu;
  const visualiseur =
    apercu &&
    (() => {
      const { fiches: aMontrer, titre, type } = apercu;
      const doc = docs.construire(aMontrer, titre, type);
      return (
        <VisualiseurA4
          document={doc}
          genererPdfBase64={() => genererPdfBase64(doc)}
          nomFichierPdf={`${def.id}-${doc.orientation}.pdf`}
          onChangerOrientation={(o) => docs.changerOrientation(type, o)}
          onImprimer={() => docs.imprimer(aMontrer, titre, type)}
          onTelechargerPdf={() => docs.exporter('apercu', aMontrer, titre, type)}
          onOuvrirExterne={() => docs.exporter('apercu', aMontrer, titre, type, true)}
          onPartager={type === 'fiche' && aMontrer.length === 1 ? () => partager(aMontrer[0]) : undefined}
          onFermer={docs.fermerApercu}
          statutOperation={message}
        />
      );
    })();

  const modaleSuppression = suppression && (
    <ModaleSuppression
      libelle={suppression.libelle}
      noms={suppression.noms}
      onAnnuler={() => setSuppression(null)}
      onConfirmer={confirmerSuppression}
    />
  );

  if (vue !== 'liste') {
    const titreContexte =
      vue === 'fiche' ? `Fiche · ${def.objetCentral}` : `${edition ? 'Modifier' : 'Nouveau'} · ${def.objetCentral}`;
    return (
      <section class="mirelo-ecran-module" data-testid="ecran-module" aria-label={def.nom}>
        <nav class="mirelo-contexte-module" aria-label="Navigation de la fiche">
          <button type="button" class="mirelo-bouton" data-testid="contexte-module-retour" onClick={quitterSousVue}>
            Retour
          </button>
          <p class="mirelo-contexte-module-titre">{titreContexte}</p>
          <button type="button" class="mirelo-bouton" data-testid="contexte-module-fermer" onClick={quitterSousVue}>
            {vue === 'fiche' ? 'Fermer' : 'Annuler'}
          </button>
        </nav>
        {barreMessage}
        {vue === 'fiche' && fiche && (
          <>
            <FicheDetail
              definition={def}
              fiche={fiche}
              devise={p.devise}
              peutEcrire={droits.peutEcrire}
              peutSupprimer={droits.peutSupprimer}
              onSupprimer={() => demanderSuppression([fiche], `cette fiche (${def.objetCentral})`)}
              onModifier={() => ouvrirFormulaire(fiche)}
              onWhatsApp={() => partager(fiche)}
            >
              {p.onPageProjet && (
                <button
                  type="button"
                  class="mirelo-bouton"
                  data-testid="bouton-page-projet"
                  onClick={() => p.onPageProjet?.(fiche.id)}
                >
                  Page du projet
                </button>
              )}
              {selecteurOrientation('fiche')}
              <button
                type="button"
                class="mirelo-bouton"
                data-testid="bouton-apercu-fiche"
                onClick={() => docs.ouvrirApercu([fiche], def.objetCentral, 'fiche')}
              >
                Aperçu
              </button>
              <button
                type="button"
                class="mirelo-bouton"
                data-testid="bouton-imprimer-fiche"
                onClick={() => docs.imprimer([fiche], def.objetCentral, 'fiche')}
              >
                Imprimer
              </button>
              {p.telephone
                ? boutonPdf('pdf-fiche', 'PDF interne', () => docs.ouvrirApercu([fiche], def.objetCentral, 'fiche'), {
                    'data-testid': 'bouton-pdf-fiche',
                  })
                : boutonPdf('pdf-fiche', 'Exporter PDF', () => docs.exporter('pdf-fiche', [fiche], def.objetCentral, 'fiche'), {
                    'data-testid': 'bouton-pdf-fiche',
                  })}
            </FicheDetail>
            {!p.telephone && (
              <button type="button" class="mirelo-bouton" data-testid="bouton-retour-liste" onClick={retourListe}>
                Retour à la liste
              </button>
            )}
          </>
        )}
        {vue === 'formulaire' && (
          <FormulaireModule
            definition={def}
            fiche={edition}
            utilisateur={p.utilisateur}
            role={p.role}
            devise={p.devise}
            formation={p.formation}
            tablesReference={references}
            mutationExterne={collaborateur ? p.mutationExterne : undefined}
            onEnregistre={(r) => {
              retourListe();
              // After the return, which clears the form's messages: this one is for the list.
              setMessage(r.message);
              if (r.fiche && r.precedente) {
                annulation.offrir(r.message, { type: 'modification', table: def.table, avant: r.precedente, apres: r.fiche });
              }
              if (r.fiche) setFiche(r.fiche as FicheModule);
              if (typeof r.fiche?.id === 'string') setAMontrer({ id: r.fiche.id, charge: false });
              recharger();
              p.onDonneesModifiees?.();
            }}
            onFermer={retourListe}
            onModifie={(modifie) => p.onFormulaireModifie?.(modifie)}
            onEntrainer={() => p.onEntrainer?.()}
            onDonneesModifiees={() => {
              recharger();
              p.onDonneesModifiees?.();
            }}
          />
        )}
        {progressionPdf}
        {visualiseur}
        {modaleSuppression}
      </section>
    );
  }

  const ajustements = compterAjustements(docs.reglages);
  const statut = champStatut(def);
  const vide = fiches === null ? null : etatVide(def, fiches.length, listees.length, droits.peutEcrire);
  const outils = (
    <div class="mirelo-outils-module mirelo-sans-impression" data-testid="outils-module">
      {droits.peutEcrire && (
        <label class="mirelo-bouton mirelo-bouton-fichier">
          Importer CSV
          <input
            type="file"
            accept=".csv,text/csv"
            data-testid="import-csv"
            disabled={importCsv.progression !== null}
            onChange={(e) => {
              setOutilsOuverts(false);
              importCsv.choisir(e);
            }}
          />
        </label>
      )}
      <button
        type="button"
        class="mirelo-bouton"
        data-testid="bouton-exporter-csv"
        disabled={listees.length === 0}
        onClick={exporter}
      >
        CSV
      </button>
      {selecteurOrientation('liste')}
      <button
        type="button"
        class={docs.modeAlignement ? 'mirelo-bouton mirelo-actif' : 'mirelo-bouton'}
        aria-pressed={docs.modeAlignement}
        title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
        data-testid={`alignement-cellules-${def.id}`}
        onClick={() => {
          setOutilsOuverts(false);
          docs.basculerAlignement(listees);
        }}
      >
        {ajustements > 0 ? `Alignement (${ajustements})` : 'Alignement'}
      </button>
      <button
        type="button"
        class="mirelo-bouton"
        data-testid="bouton-apercu-liste"
        disabled={listees.length === 0}
        onClick={() => {
          setOutilsOuverts(false);
          docs.ouvrirApercu(listees, titreListe(`État — ${def.nom}`), 'liste');
        }}
      >
        Aperçu
      </button>
      {boutonPdf(
        'vierge',
        'Fiche vierge',
        () => {
          setOutilsOuverts(false);
          docs.ficheVierge();
        },
        { 'data-testid': `fiche-vierge-${def.id}` },
      )}
    </div>
  );

  return (
    <section class="mirelo-ecran-module" data-testid="ecran-module" aria-labelledby="titre-ecran-module">
      <header class="mirelo-carte-entete mirelo-entete-module">
        <div>
          <h1 id="titre-ecran-module">{def.nom}</h1>
          <p class="mirelo-ligne-module" data-testid="ligne-entete-module">
            {ligneEntete(listees, droits.peutEcrire)}
          </p>
        </div>
        {p.telephone ? (
          <div class="mirelo-tiroir-outils">
            <button
              type="button"
              class="mirelo-bouton"
              data-testid="btn-outils-mobile"
              aria-expanded={outilsOuverts}
              onClick={() => setOutilsOuverts(!outilsOuverts)}
            >
              {` Outils ${outilsOuverts ? '▴' : '▾'}`}
            </button>
            {outilsOuverts && outils}
          </div>
        ) : (
          outils
        )}
      </header>
      {barreMessage}
      {importCsv.progression && (
        <p class="mirelo-info" role="status" data-testid="progression-import-csv">
          Import en cours : {importCsv.progression.faites} / {importCsv.progression.total}
        </p>
      )}
      {indicateurs.length > 0 && (
        <ul class="mirelo-indicateurs" aria-label="Indicateurs">
          {indicateurs.map((ind, i) => (
            <li key={ind.libelle} class="mirelo-carte-indicateur" data-testid={`indicateur-${i}`}>
              <span class="mirelo-indicateur-libelle">{ind.libelle}</span>
              <span class="mirelo-indicateur-valeur">
                {ind.estMontant ? formaterMontant(ind.valeur, p.devise) : String(ind.valeur)}
              </span>
            </li>
          ))}
        </ul>
      )}
      <div class="mirelo-barre-liste">
        <input
          ref={champRecherche}
          type="search"
          class="mirelo-champ-recherche"
          aria-label={`Rechercher dans ${def.nom}`}
          placeholder="Rechercher…"
          data-testid={`recherche-${def.id}`}
          value={liste.recherche}
          onInput={(e) => changerListe({ recherche: e.currentTarget.value })}
        />
        {statut?.options && statut.options.length > 0 && (
          <select
            aria-label="Filtrer par statut"
            data-testid={`filtre-${def.id}`}
            value={liste.filtreStatut}
            onChange={(e) => changerListe({ filtreStatut: e.currentTarget.value })}
          >
            <option value={FILTRE_TOUS}>Tous</option>
            {statut.options.map((o) => (
              <option key={o} value={o}>
                {o}
              </option>
            ))}
          </select>
        )}
        {champDate && (
          <FiltrePeriode
            moduleId={def.id}
            libelleDate={champDate.libelle}
            periode={liste.periode}
            onChange={(periode) => changerListe({ periode })}
          />
        )}
        {droits.peutEcrire && (
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-principal mirelo-bouton-ajouter"
            aria-label={`Ajouter ${def.objetCentral}`}
            data-testid={`ajouter-${def.id}`}
            onClick={() => ouvrirFormulaire(null)}
          >
            +
          </button>
        )}
      </div>
      {selection.size > 0 && (
        <div class="mirelo-barre-selection" data-testid="barre-selection">
          <span>{libelleSelection(selection.size)}</span>
          {droits.peutSupprimer && (
            <button
              type="button"
              class="mirelo-bouton mirelo-bouton-danger"
              data-testid="bouton-supprimer-selection"
              onClick={() =>
                demanderSuppression(
                  listees.filter((f) => selection.has(f.id)),
                  libelleSelection(selection.size),
                )
              }
            >
              Supprimer ({selection.size})
            </button>
          )}
          {boutonPdf(
            'pdf-selection',
            'Exporter PDF sélection',
            () =>
              docs.exporter(
                'pdf-selection',
                listees.filter((f) => selection.has(f.id)),
                titreListe(`${def.nom} — Sélection`),
                'liste',
              ),
            { 'data-testid': 'bouton-pdf-selection' },
          )}
        </div>
      )}
      {progressionPdf}
      {docs.modeAlignement && !vide && fiches !== null && (
        <BarreAlignement
          libelleCible={docs.libelleCible(listees)}
          portee={docs.portee}
          valeurs={docs.valeursCible()}
          onPortee={docs.setPortee}
          onAppliquer={docs.appliquer}
          onReinitialiser={docs.reinitialiser}
        />
      )}
      {fiches === null ? (
        <p role="status" class="mirelo-texte-doux">
          {MESSAGE_CHARGEMENT}
        </p>
      ) : vide ? (
        <div class="mirelo-carte mirelo-vide" data-testid="etat-vide">
          <p>{vide.texte}</p>
          {vide.action === 'creer' && (
            <button type="button" class="mirelo-bouton mirelo-bouton-principal" onClick={() => ouvrirFormulaire(null)}>
              Créer le premier élément
            </button>
          )}
          {vide.action === 'effacer-filtres' && (
            <button
              type="button"
              class="mirelo-bouton"
              onClick={() => changerListe({ recherche: '', filtreStatut: FILTRE_TOUS, periode: PERIODE_TOUS })}
            >
              Effacer les filtres
            </button>
          )}
        </div>
      ) : p.telephone && !docs.modeAlignement ? (
        <TableTelephone
          definition={def}
          fiches={listees}
          limite={dessinees}
          devise={p.devise}
          peutEcrire={droits.peutEcrire}
          peutSupprimer={droits.peutSupprimer}
          colonneTri={liste.colonneTri}
          sensTri={liste.sensTri}
          onTri={trier}
          onOuvrir={ouvrirFiche}
          onModifier={ouvrirFormulaire}
          onSupprimer={(f) => demanderSuppression([f], libelleEnregistrement(f))}
          onApercu={(f) => docs.ouvrirApercu([f], def.objetCentral, 'fiche')}
          onImprimer={(f) => docs.imprimer([f], def.objetCentral, 'fiche')}
        />
      ) : (
        <TableBureau
          definition={def}
          fiches={listees}
          limite={dessinees}
          selection={selection}
          devise={p.devise}
          peutEcrire={droits.peutEcrire}
          colonneTri={liste.colonneTri}
          sensTri={liste.sensTri}
          enEvidence={enEvidence}
          onTri={trier}
          onSelection={setSelection}
          onOuvrir={ouvrirFiche}
          onModifier={ouvrirFormulaire}
          reglages={docs.reglages}
          modeAlignement={docs.modeAlignement}
          cible={docs.cible}
          onCibler={docs.cibler}
        />
      )}
      {vue === 'liste' && restants > 0 && (
        <button
          type="button"
          class="mirelo-bouton mirelo-afficher-plus"
          data-testid="bouton-afficher-plus"
          onClick={() => setAffichage({ pour: liste, limite: limite + PAS_AFFICHAGE })}
        >
          Afficher {Math.min(PAS_AFFICHAGE, restants)} lignes de plus ({restants} restantes)
        </button>
      )}
      {visualiseur}
      {modaleSuppression}
      {importCsv.modale}
    </section>
  );
}

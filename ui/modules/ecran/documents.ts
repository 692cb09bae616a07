// The module screen's documents: remembered orientations, alignment settings and mode, the preview
// request, and the PDF, print and blank-form actions with their status messages.
import { useEffect, useState } from 'preact/hooks';
import type { FicheModule } from '../../core/fiches';
import { hotePresent } from '../../core/hote/detection';
import { enregistrerFichier } from '../../core/hote/fichiers';
import { maintenant } from '../../core/horloge';
import {
  type AlignementCellule,
  appliquerAjustement,
  type CibleAlignement,
  construireDocumentModule,
  type DocumentA4,
  enregistrerReglagesAlignement,
  exporterPdf,
  genererFicheVierge,
  imprimerDocument,
  LIGNE_ENTETE,
  lireOrientations,
  lireReglagesAlignement,
  memoriserOrientation,
  messageExportPdf,
  messageFicheVierge,
  messageImpression,
  nomFichierModule,
  type Orientation,
  prechaufferMoteurPdf,
  type Portee,
  reinitialiserAlignement,
  resoudreAlignement,
  type StructureOrganisation,
} from '../../documents';
import type { DefinitionModule } from '../../model/definitions';

export type TypeDoc = 'fiche' | 'liste';

/** What the preview shows while it is open; its document is rebuilt from the current settings. */
export interface DemandeApercu {
  fiches: readonly FicheModule[];
  titre: string;
  type: TypeDoc;
}

/** Listings longer than this show how far their PDF has got. */
export const SEUIL_PROGRESSION = 200;

/** A long listing's PDF under way: its record count, and the share of pages written once known. */
export interface ProgressionPdf {
  lignes: number;
  pourcent: number | null;
}

export const MESSAGE_GENERATION_PDF = 'Génération du PDF…';

// Lets the browser paint the busy state before the engine holds the main thread.
const peindre = () => new Promise<void>((fin) => setTimeout(fin, 0));

export function useDocumentsModule(
  def: DefinitionModule,
  structure: StructureOrganisation,
  setMessage: (m: string | null) => void,
) {
  const [orientations, setOrientations] = useState(lireOrientations);
  const [listeChangee, setListeChangee] = useState(false);
  const [reglages, setReglages] = useState(() => lireReglagesAlignement(def.id));
  const [modeAlignement, setModeAlignement] = useState(false);
  const [portee, setPortee] = useState<Portee>('cellule');
  const [cible, setCible] = useState<CibleAlignement | null>(null);
  const [apercu, setApercu] = useState<DemandeApercu | null>(null);
  // The button whose work runs, and how far a long listing has got.
  const [occupe, setOccupe] = useState<string | null>(null);
  const [progression, setProgression] = useState<ProgressionPdf | null>(null);
  // The last file written, offered to open from the status line.
  const [fichier, setFichier] = useState<{ message: string; nom: string; base64: string } | null>(null);

  // The PDF engine gets ready in its worker while the user looks at the list; not in collaborators'
  // browsers, which would fetch it over the network for a PDF they may never ask for.
  useEffect(() => {
    if (hotePresent()) prechaufferMoteurPdf();
  }, []);

  // Entering a module reads its settings again and forgets the visit's choices.
  useEffect(() => {
    setOrientations(lireOrientations());
    setListeChangee(false);
    setReglages(lireReglagesAlignement(def.id));
    setModeAlignement(false);
    setCible(null);
    setPortee('cellule');
    setApercu(null);
  }, [def.id]);

  const orientationDe = (type: TypeDoc): Orientation => orientations[type];

  function changerOrientation(type: TypeDoc, o: Orientation) {
    setOrientations(memoriserOrientation(type, o));
    if (type === 'liste') setListeChangee(true);
  }

  const construire = (fiches: readonly FicheModule[], titre: string, type: TypeDoc, o = orientationDe(type)): DocumentA4 =>
    construireDocumentModule(def, fiches, titre, o, type, { structure, reglages });

  async function occuper<T>(
    cle: string,
    lignes: number,
    travail: (surProgression?: (pourcent: number) => void) => Promise<T>,
  ): Promise<T | undefined> {
    if (occupe) return undefined;
    setOccupe(cle);
    const longue = lignes > SEUIL_PROGRESSION;
    setProgression(longue ? { lignes, pourcent: null } : null);
    try {
      await peindre();
      return await travail(longue ? (pourcent) => setProgression({ lignes, pourcent }) : undefined);
    } finally {
      setOccupe(null);
      setProgression(null);
    }
  }

  async function exporter(cle: string, fiches: readonly FicheModule[], titre: string, type: TypeDoc, ouvrir = false) {
    const o = orientationDe(type);
    await occuper(cle, fiches.length, async (surProgression) => {
      try {
        const nom = nomFichierModule(def.id, o, maintenant().getTime());
        const r = await exporterPdf(construire(fiches, titre, type, o), nom, ouvrir, surProgression);
        const message = messageExportPdf(r, o);
        setMessage(message);
        setFichier(r.ok && !ouvrir ? { message, nom: r.nomFichier, base64: r.base64 } : null);
      } catch (e) {
        setMessage(messageExportPdf(null, o, e));
      }
    });
  }

  function imprimer(fiches: readonly FicheModule[], titre: string, type: TypeDoc) {
    const o = orientationDe(type);
    try {
      setMessage(messageImpression(imprimerDocument(construire(fiches, titre, type, o)), o));
    } catch (e) {
      setMessage(messageImpression(null, o, e));
    }
  }

  async function ficheVierge() {
    const o = listeChangee ? orientations.liste : orientations.vierge;
    await occuper('vierge', 0, async () => {
      try {
        const r = await genererFicheVierge(def, structure, o);
        const message = messageFicheVierge(r, o);
        setMessage(message);
        setFichier(r.ok ? { message, nom: r.nomFichier, base64: r.base64 } : null);
      } catch (e) {
        setMessage(messageExportPdf(null, o, e));
      }
    });
  }

  /** Saves the last file again and opens it with its program (desktop and mobile hosts only). */
  async function ouvrirFichier() {
    if (!fichier) return;
    const r = await enregistrerFichier(fichier.nom, 'application/pdf', fichier.base64, true);
    setMessage(r.ok && r.ouvert !== false ? `Ouverture de ${fichier.nom}…` : r.message);
  }

  function cibler(c: CibleAlignement, p: Portee) {
    setCible(c);
    setPortee(p);
    setModeAlignement(true);
  }

  function basculerAlignement(listees: readonly FicheModule[]) {
    if (modeAlignement) {
      setModeAlignement(false);
      return;
    }
    if (!cible && listees.length > 0 && def.colonnes.length > 0) {
      setCible({ ligne: listees[0].id, colonne: def.colonnes[0] });
      setPortee('cellule');
    }
    setModeAlignement(true);
  }

  /** Resolved placement of the target, or left, middle and the global density without one. */
  function valeursCible(): Required<AlignementCellule> {
    if (!cible) return { h: 'left', v: 'middle', pad: reglages.densiteGlobale };
    const type = def.champs.find((c) => c.cle === cible.colonne)?.type ?? 'texte';
    const ligne = portee === 'colonne' ? LIGNE_ENTETE : cible.ligne;
    if (portee === 'colonne') {
      // The column's own value shows, not a header cell's override.
      const col = reglages.colonnes[cible.colonne] ?? {};
      const base = resoudreAlignement({ ...reglages, cellules: {} }, ligne, cible.colonne, type);
      return { ...base, ...col };
    }
    return resoudreAlignement(reglages, ligne, cible.colonne, type);
  }

  function libelleCible(listees: readonly FicheModule[]): string | null {
    if (!cible) return null;
    const libelle = def.champs.find((c) => c.cle === cible.colonne)?.libelle ?? cible.colonne;
    if (cible.ligne === LIGNE_ENTETE) return `En-tête · ${libelle}`;
    const n = listees.findIndex((f) => f.id === cible.ligne);
    return n < 0 ? null : `Ligne ${n + 1} · ${libelle}`;
  }

  return {
    orientations,
    changerOrientation,
    reglages,
    modeAlignement,
    portee,
    setPortee,
    cible,
    cibler,
    basculerAlignement,
    valeursCible,
    libelleCible,
    appliquer: (changement: AlignementCellule) =>
      setReglages(enregistrerReglagesAlignement(def.id, appliquerAjustement(reglages, cible, portee, changement))),
    reinitialiser: () => setReglages(reinitialiserAlignement(def.id)),
    apercu,
    ouvrirApercu: (fiches: readonly FicheModule[], titre: string, type: TypeDoc) => setApercu({ fiches, titre, type }),
    fermerApercu: () => setApercu(null),
    construire,
    exporter,
    imprimer,
    ficheVierge,
    occupe,
    progression,
    fichierOuvrable: hotePresent() ? fichier : null,
    ouvrirFichier,
  };
}

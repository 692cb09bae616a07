// Date field: a masked "JJ/MM/AAAA" text input, a calendar popover and the web view's native picker.
import type {
  JSX,
  TargetedEvent,
  TargetedFocusEvent,
  TargetedInputEvent,
  TargetedTouchEvent,
} from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { maintenant } from '../core/horloge';
import { Icone } from '../core/Icone';
import '../core/formulaire.css';
import './saisieDate.css';
import {
  aujourdhui,
  joursDansMois,
  isoVersDate,
  MESSAGE_DATE_OBLIGATOIRE,
  masquerDate,
  type ResultatValidationDate,
  segmentDate,
  validerDate,
  validerDatePartielle,
} from '../core/dates';

export type ProfilLargeur = 'plein' | 'compact' | 'modere' | 'genereux' | 'etendu';

export interface ProprietesSaisieDateFr {
  /** Field key: test identifiers are built from it. */
  cle: string;
  /** Element id of the text input; "f-" + key unless given. */
  idSaisie?: string;
  /** Form label of the field, without the " *" of required fields. */
  libelle: string;
  /** Tooltip of the label. */
  infobulle?: string;
  /** Hint of the field: shown under it, and on the "?" marker beside the label. */
  aide?: string;
  /** Current date text. */
  valeur: string;
  obligatoire: boolean;
  /** The form's own message for this field, shown when the component has none. */
  erreurExterne?: string;
  /**
   * Share of its flex row, in percent, when the field is laid out alone; inside a form cell the
   * cell sets the width and the field fills it.
   */
  ratioLargeur?: number;
  profilLargeur?: ProfilLargeur;
  ligneFormulaire?: number;
  /** On the phone layout, whether the field shares its row with a neighbour. */
  colonneTelephone?: 'pleine' | 'demie';
  onChange: (texte: string) => void;
}

const MOIS_FR = [
  'Janvier',
  'Février',
  'Mars',
  'Avril',
  'Mai',
  'Juin',
  'Juillet',
  'Août',
  'Septembre',
  'Octobre',
  'Novembre',
  'Décembre',
];
const JOURS_SEMAINE = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'];
const ANNEE_MIN_CALENDRIER = 1920;
const ANNEE_MAX_CALENDRIER = 2050;
const ANNEES = Array.from(
  { length: ANNEE_MAX_CALENDRIER - ANNEE_MIN_CALENDRIER + 1 },
  (_, i) => ANNEE_MIN_CALENDRIER + i,
);
const DELAI_DOUBLE_TOUCHER_MS = 320;

const deuxChiffres = (n: number) => String(n).padStart(2, '0');
const bornerAnnee = (annee: number) => Math.min(ANNEE_MAX_CALENDRIER, Math.max(ANNEE_MIN_CALENDRIER, annee));

/** The month `pas` months away (0-11 months), or null outside the calendar's years. */
export function moisVoisin(annee: number, mois: number, pas: number): { annee: number; mois: number } | null {
  const rang = annee * 12 + mois + pas;
  const cible = { annee: Math.floor(rang / 12), mois: rang % 12 };
  return cible.annee < ANNEE_MIN_CALENDRIER || cible.annee > ANNEE_MAX_CALENDRIER ? null : cible;
}

/** Year and month (0-11) of an ISO date. */
function anneeMoisIso(iso: string): { annee: number; mois: number } {
  return { annee: Number(iso.slice(0, 4)), mois: Number(iso.slice(5, 7)) - 1 };
}

export function SaisieDateFr(props: ProprietesSaisieDateFr): JSX.Element {
  const { cle, libelle, valeur, obligatoire, onChange } = props;
  const idSaisie = props.idSaisie ?? `f-${cle}`;
  const idErreur = `${idSaisie}-erreur`;
  const idAide = `${idSaisie}-aide`;

  const [erreur, setErreur] = useState('');
  const [ouvert, setOuvert] = useState(false);
  const [annee, setAnnee] = useState(() => maintenant().getFullYear());
  const [mois, setMois] = useState(() => maintenant().getMonth());
  const dernierToucher = useRef(0);
  const racine = useRef<HTMLDivElement>(null);
  const natif = useRef<HTMLInputElement>(null);
  const saisie = useRef<HTMLInputElement>(null);
  const calendrier = useRef<HTMLDivElement>(null);

  // A field in the right half of a narrow window: the popover opens leftward to stay on screen.
  useLayoutEffect(() => {
    const boite = calendrier.current;
    if (boite && boite.getBoundingClientRect().right > document.documentElement.clientWidth) {
      boite.classList.add('mirelo-calendrier-droite');
    }
  }, [ouvert]);

  /** Closes the popover; a choice or a key made in it brings the focus back to the text input. */
  const fermer = (rendreFocus: boolean) => {
    setOuvert(false);
    if (rendreFocus) saisie.current?.focus();
  };

  useEffect(() => {
    if (!ouvert) return undefined;
    const fermerSansFocus = () => setOuvert(false);
    // Escape pressed inside the field is handled on its root; this one comes from elsewhere.
    const surTouche = (e: KeyboardEvent) => {
      if (e.key === 'Escape') fermerSansFocus();
    };
    const surPression = (e: MouseEvent) => {
      if (!racine.current?.contains(e.target as Node)) fermerSansFocus();
    };
    document.addEventListener('keydown', surTouche);
    document.addEventListener('mousedown', surPression);
    window.addEventListener('mirelo-back-cal', fermerSansFocus);
    return () => {
      document.removeEventListener('keydown', surTouche);
      document.removeEventListener('mousedown', surPression);
      window.removeEventListener('mirelo-back-cal', fermerSansFocus);
    };
  }, [ouvert]);

  const montrer = (resultat: ResultatValidationDate) => setErreur(resultat.erreur ?? '');

  /** A date chosen in the popover or the native picker: validated, handed over, popover closed. */
  const choisir = (texte: string) => {
    const resultat = validerDate(texte);
    montrer(resultat);
    onChange(texte);
    if (resultat.iso && natif.current) natif.current.value = resultat.iso;
    fermer(true);
  };

  const surSaisie = (e: TargetedInputEvent<HTMLInputElement>) => {
    const texte = masquerDate(e.currentTarget.value);
    // When the form already holds this text it does not re-render: the input gets it here.
    e.currentTarget.value = texte;
    onChange(texte);
    montrer(validerDatePartielle(texte, obligatoire));
  };

  const surSortie = (e: TargetedFocusEvent<HTMLInputElement>) => {
    const texte = e.currentTarget.value;
    if (texte.trim() === '') setErreur(obligatoire ? MESSAGE_DATE_OBLIGATOIRE : '');
    else montrer(validerDate(texte));
  };

  const selectionnerSegment = (champ: HTMLInputElement) => {
    const { debut, fin } = segmentDate(champ.selectionStart ?? 0);
    champ.setSelectionRange(debut, fin);
  };

  const surFinToucher = (e: TargetedTouchEvent<HTMLInputElement>) => {
    const instant = maintenant().getTime();
    if (instant - dernierToucher.current < DELAI_DOUBLE_TOUCHER_MS) {
      // Keeps the second tap's emulated mouse events from collapsing the selection.
      e.preventDefault();
      selectionnerSegment(e.currentTarget);
      dernierToucher.current = 0;
    } else {
      dernierToucher.current = instant;
    }
  };

  const basculerCalendrier = () => {
    const resultat = validerDate(valeur);
    if (resultat.iso && natif.current) natif.current.value = resultat.iso;
    const jour = maintenant();
    const cible = resultat.iso ? anneeMoisIso(resultat.iso) : { annee: jour.getFullYear(), mois: jour.getMonth() };
    setAnnee(bornerAnnee(cible.annee));
    setMois(cible.mois);
    setOuvert(!ouvert);
  };

  const ouvrirSelecteurSysteme = () => {
    const champ = natif.current;
    if (!champ) return;
    if (typeof champ.showPicker === 'function') {
      try {
        champ.showPicker();
        return;
      } catch {
        // Refused (no user activation, or unsupported here): a click opens it instead.
      }
    }
    champ.click();
  };

  const surDateNative = (e: TargetedEvent<HTMLInputElement>) => {
    const iso = e.currentTarget.value;
    if (iso) choisir(isoVersDate(iso));
  };

  const message = erreur || props.erreurExterne || '';
  // Day of the current value to highlight, when the popover shows its month.
  const isoCourant = validerDate(valeur).iso;
  const courant = isoCourant ? anneeMoisIso(isoCourant) : undefined;
  const jourCourant =
    isoCourant && courant?.annee === annee && courant.mois === mois ? Number(isoCourant.slice(8, 10)) : 0;
  const decalage = (new Date(annee, mois, 1).getDay() + 6) % 7;
  const precedent = moisVoisin(annee, mois, -1);
  const suivant = moisVoisin(annee, mois, 1);
  const allerA = (cible: { annee: number; mois: number }) => {
    setAnnee(cible.annee);
    setMois(cible.mois);
  };
  const nombreJours = joursDansMois(annee, mois + 1);

  // Set here, not through the cell's inherited width variable, which would apply the share twice.
  const style =
    props.ratioLargeur === undefined ? undefined : { flex: `0 0 ${props.ratioLargeur}%`, maxWidth: `${props.ratioLargeur}%` };
  const decritPar = [props.aide ? idAide : '', message ? idErreur : ''].filter(Boolean).join(' ');

  return (
    <div
      ref={racine}
      class="mirelo-date-fr"
      style={style}
      data-profil={props.profilLargeur}
      data-ligne={props.ligneFormulaire}
      data-colonne-telephone={props.colonneTelephone}
      onKeyDown={(e) => {
        // The popover closes first; a dialog around the field stays open.
        if (e.key === 'Escape' && ouvert) {
          e.stopPropagation();
          fermer(true);
        }
      }}
    >
      <div class="mirelo-formulaire-libelle">
        <label for={idSaisie} title={props.infobulle ?? libelle}>
          {obligatoire ? `${libelle} *` : libelle}
        </label>
        {props.aide && (
          <span class="mirelo-formulaire-marque-aide" title={props.aide} aria-hidden="true">
            ?
          </span>
        )}
      </div>
      <div class="mirelo-date-fr-ligne">
        <input
          ref={saisie}
          id={idSaisie}
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          value={valeur}
          aria-invalid={message ? 'true' : undefined}
          aria-describedby={decritPar || undefined}
          data-testid={`champ-${cle}`}
          data-date-fr=""
          onInput={surSaisie}
          onBlur={surSortie}
          onDblClick={(e) => selectionnerSegment(e.currentTarget)}
          onTouchEnd={surFinToucher}
        />
        <button
          type="button"
          class="mirelo-date-fr-bouton"
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${libelle}`}
          aria-expanded={ouvert}
          data-testid={`calendrier-${cle}`}
          onClick={basculerCalendrier}
        >
          <Icone nom="calendrier" taille={18} />
        </button>
        <input
          ref={natif}
          type="date"
          class="mirelo-date-fr-natif"
          tabIndex={-1}
          aria-hidden="true"
          data-testid={`datepicker-${cle}`}
          onChange={surDateNative}
        />
      </div>
      {ouvert && (
        <div ref={calendrier} class="mirelo-calendrier" role="dialog" aria-label={`Calendrier ${libelle}`}>
          {/* Two rows: the month with its neighbours, then the year with its ten-year steps. */}
          <div class="mirelo-calendrier-entete">
            <button
              type="button"
              title="Mois précédent"
              aria-label="Mois précédent"
              disabled={!precedent}
              onClick={() => precedent && allerA(precedent)}
            >
              ‹
            </button>
            <select
              aria-label="Mois"
              value={String(mois)}
              onChange={(e) => setMois(Number(e.currentTarget.value))}
            >
              {MOIS_FR.map((nom, i) => (
                <option key={nom} value={String(i)}>
                  {nom}
                </option>
              ))}
            </select>
            <button
              type="button"
              title="Mois suivant"
              aria-label="Mois suivant"
              disabled={!suivant}
              onClick={() => suivant && allerA(suivant)}
            >
              ›
            </button>
            <button
              type="button"
              title="Reculer de 10 ans"
              onClick={() => setAnnee(bornerAnnee(annee - 10))}
            >
              -10a
            </button>
            <select
              aria-label="Année"
              value={String(annee)}
              onChange={(e) => setAnnee(Number(e.currentTarget.value))}
            >
              {ANNEES.map((a) => (
                <option key={a} value={String(a)}>
                  {a}
                </option>
              ))}
            </select>
            <button
              type="button"
              title="Avancer de 10 ans"
              onClick={() => setAnnee(bornerAnnee(annee + 10))}
            >
              +10a
            </button>
          </div>
          <div class="mirelo-calendrier-grille">
            {JOURS_SEMAINE.map((j) => (
              <span key={j} class="mirelo-calendrier-jour-semaine">
                {j}
              </span>
            ))}
            {Array.from({ length: decalage }, (_, i) => (
              <span key={`vide-${i}`} class="mirelo-calendrier-vide" />
            ))}
            {Array.from({ length: nombreJours }, (_, i) => i + 1).map((jour) => (
              <button
                key={jour}
                type="button"
                class={`mirelo-calendrier-jour${jour === jourCourant ? ' mirelo-calendrier-actif' : ''}`}
                aria-current={jour === jourCourant ? 'date' : undefined}
                onClick={() => choisir(`${deuxChiffres(jour)}/${deuxChiffres(mois + 1)}/${annee}`)}
              >
                {jour}
              </button>
            ))}
          </div>
          <div class="mirelo-calendrier-pied">
            <button
              type="button"
              onClick={() => {
                onChange(aujourdhui());
                setErreur('');
                fermer(true);
              }}
            >
              Aujourd'hui
            </button>
            <button type="button" title="Sélecteur système" onClick={ouvrirSelecteurSysteme}>
              Système
            </button>
            <button type="button" onClick={() => fermer(true)}>
              Fermer
            </button>
          </div>
        </div>
      )}
      {props.aide && (
        <p id={idAide} class="mirelo-formulaire-aide">
          {props.aide}
        </p>
      )}
      {message && (
        <p id={idErreur} class="mirelo-date-fr-erreur" data-testid={`erreur-date-${cle}`}>
          {message}
        </p>
      )}
    </div>
  );
}

// Settings card: the remembered orientation of record sheets, listings and blank forms.
import { useState } from 'preact/hooks';
import {
  lireOrientations,
  memoriserOrientation,
  type Orientation,
  reinitialiserOrientations,
  SelecteurOrientation,
  type TypeOrientation,
} from '../documents';
import type { MessageParametres } from './EcranParametres';

const LIGNES: [string, TypeOrientation, string][] = [
  ['Fiches individuelles', 'fiche', 'Orientation des fiches individuelles enregistrée'],
  ['États récapitulatifs & tableaux', 'liste', 'Orientation des états récapitulatifs enregistrée'],
  ['Fiches vierges terrain (PDF)', 'vierge', 'Orientation des fiches vierges enregistrée'],
];

export const MESSAGE_ORIENTATIONS_RETABLIES =
  'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).';

export function CarteOrientation({ onMessage }: { onMessage: (m: MessageParametres) => void }) {
  const [orientations, setOrientations] = useState(lireOrientations);
  const changer = (type: TypeOrientation, o: Orientation, texte: string) => {
    setOrientations(memoriserOrientation(type, o));
    onMessage({ texte: `${texte} : ${o === 'landscape' ? 'Paysage' : 'Portrait'}.` });
  };
  return (
    <section id="param-orientation" class="mirelo-carte mirelo-parametres-carte" aria-labelledby="titre-param-orientation">
      <h2 id="titre-param-orientation">Orientation par défaut des impressions et exports PDF</h2>
      <p class="mirelo-texte-doux">
        Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous
        pouvez aussi la modifier à tout moment juste avant d'imprimer ou d'exporter.
      </p>
      {LIGNES.map(([libelle, type, texte]) => (
        <div key={type} class="mirelo-parametres-orientation">
          <span>{libelle}</span>
          <SelecteurOrientation
            valeur={orientations[type]}
            type={type}
            prefixe={`param-orientation-${type}`}
            onChange={(o) => changer(type, o, texte)}
          />
        </div>
      ))}
      <button
        type="button"
        class="mirelo-bouton"
        data-testid="param-orientation-reinitialiser"
        onClick={() => {
          setOrientations(reinitialiserOrientations());
          onMessage({ texte: MESSAGE_ORIENTATIONS_RETABLIES });
        }}
      >
        Rétablir les recommandations (Portrait / Paysage)
      </button>
    </section>
  );
}

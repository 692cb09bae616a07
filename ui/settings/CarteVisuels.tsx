// Logo, signature and stamp: importing one applies it at once; each flag is saved as soon as it
// changes; "Retirer" deletes a stored image.
import {
  type ChampDrapeau,
  type ChampImage,
  MESSAGE_RETOUR_MANUSCRIT,
  MESSAGE_VISUEL_IMPORTE,
  MESSAGE_VISUEL_RETIRE,
  preparerVisuel,
  structureAvecVisuel,
  structureManuscrite,
  structureSansVisuel,
  type StructureOrganisation,
} from '../documents';
import type { MessageParametres } from './EcranParametres';

export interface ProprietesCarteVisuels {
  structure: StructureOrganisation;
  onEnregistrer: (changement: (s: StructureOrganisation) => StructureOrganisation, message?: string) => Promise<unknown>;
  onMessage: (message: MessageParametres) => void;
}

interface Visuel {
  image: ChampImage;
  drapeau: ChampDrapeau;
  importer: string;
  appliquer: string;
  apercu: string;
  /** Accessible name of its "Retirer" button. */
  retirer: string;
  /** Widest thumbnail, in pixels; all are 34 px high. */
  largeurMax: number;
}

const VISUELS: readonly Visuel[] = [
  {
    image: 'logoDataUrl',
    drapeau: 'afficherLogo',
    importer: 'Importer mon logo',
    appliquer: 'Afficher mon logo sur les PDF',
    apercu: 'Aperçu logo',
    retirer: 'Retirer le logo',
    largeurMax: 80,
  },
  {
    image: 'signatureDataUrl',
    drapeau: 'apposerSignature',
    importer: 'Importer ma signature',
    appliquer: 'Apposer ma signature',
    apercu: 'Aperçu signature',
    retirer: 'Retirer la signature',
    largeurMax: 80,
  },
  {
    image: 'cachetDataUrl',
    drapeau: 'apposerCachet',
    importer: 'Importer mon cachet',
    appliquer: 'Apposer mon cachet',
    apercu: 'Aperçu cachet',
    retirer: 'Retirer le cachet',
    largeurMax: 44,
  },
];

const TYPES_IMAGE = 'image/png,image/jpeg,image/webp';

export function CarteVisuels({ structure, onEnregistrer, onMessage }: ProprietesCarteVisuels) {
  async function importer(visuel: Visuel, champ: HTMLInputElement) {
    const fichier = champ.files?.[0];
    // Emptied at once so that the same file can be chosen again.
    champ.value = '';
    if (!fichier) return;
    const lecture = await preparerVisuel(fichier);
    if (!lecture.ok) {
      onMessage({ texte: lecture.message, erreur: true });
      return;
    }
    await onEnregistrer((s) => structureAvecVisuel(s, visuel.image, visuel.drapeau, lecture.dataUrl), MESSAGE_VISUEL_IMPORTE);
  }

  return (
    <section id="param-visuels" class="mirelo-carte mirelo-parametres-carte" aria-labelledby="titre-param-visuels">
      <h2 id="titre-param-visuels">Logo, signature et cachet client sur vos documents A4 (UNI-17)</h2>
      <ul class="mirelo-parametres-visuels">
        {VISUELS.map((v) => {
          const image = structure[v.image];
          return (
            <li key={v.image} class="mirelo-parametres-visuel">
              <label class="mirelo-bouton mirelo-bouton-fichier mirelo-parametres-fichier">
                {v.importer}
                <input type="file" accept={TYPES_IMAGE} onChange={(e) => importer(v, e.currentTarget)} />
              </label>
              <label class="mirelo-parametres-case">
                <input
                  type="checkbox"
                  checked={structure[v.drapeau]}
                  onChange={(e) => {
                    const coche = e.currentTarget.checked;
                    onEnregistrer((s) => ({ ...s, [v.drapeau]: coche }));
                  }}
                />
                {v.appliquer}
              </label>
              {image && (
                <>
                  <img class="mirelo-parametres-apercu" src={image} alt={v.apercu} style={{ maxWidth: `${v.largeurMax}px` }} />
                  <button
                    type="button"
                    class="mirelo-bouton"
                    aria-label={v.retirer}
                    onClick={() => onEnregistrer((s) => structureSansVisuel(s, v.image, v.drapeau), MESSAGE_VISUEL_RETIRE)}
                  >
                    Retirer
                  </button>
                </>
              )}
            </li>
          );
        })}
      </ul>
      <button
        type="button"
        class="mirelo-bouton"
        onClick={() => onEnregistrer(structureManuscrite, MESSAGE_RETOUR_MANUSCRIT)}
      >
        Retour au manuscrit
      </button>
    </section>
  );
}

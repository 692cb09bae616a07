import { cheminIcone, type NomIcone } from '../model/icones';

// Drawn through a CSS mask so the line icon takes the text colour of its button,
// in both themes; decorative, the button carries the name.
export function Icone({ nom, taille = 20 }: { nom: NomIcone; taille?: number }) {
  const url = `url(${cheminIcone(nom)})`;
  return (
    <span
      class="mirelo-icone"
      aria-hidden="true"
      data-icone={nom}
      style={{ width: `${taille}px`, height: `${taille}px`, maskImage: url, WebkitMaskImage: url }}
    />
  );
}

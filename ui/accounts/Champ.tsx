import type { ComponentChildren } from 'preact';

/** One labelled control of the set-up and lock screens, in the module form's look. */
export function Champ({ id, libelle, children }: { id: string; libelle: string; children: ComponentChildren }) {
  return (
    <div class="mirelo-formulaire-champ">
      <div class="mirelo-formulaire-libelle">
        <label for={id}>{libelle}</label>
      </div>
      <div class="mirelo-formulaire-controle">{children}</div>
    </div>
  );
}

/** Typing keeps digits only, at most six. */
export const chiffresPin = (texte: string) => texte.replace(/\D/g, '').slice(0, 6);

import type { ComponentChildren } from 'preact';

/** One labelled control in the module form's look (set-up, lock and settings screens). */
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

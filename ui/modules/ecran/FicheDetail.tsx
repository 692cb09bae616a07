// One record on its own: title, version, status, every field with its form label, and its actions.
import type { ComponentChildren } from 'preact';
import type { FicheModule } from '../../core/fiches';
import type { DefinitionModule } from '../../model/definitions';
import { estChampMontant, formaterMontant } from '../../core/formats';
import { libelleFormulaire } from '../formulaire';
import { champStatut, referenceFiche } from '../liste';
import { BadgeStatut } from './Valeur';

export interface PropsFicheDetail {
  definition: DefinitionModule;
  fiche: FicheModule;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onSupprimer: () => void;
  onModifier: () => void;
  onWhatsApp: () => void;
  /** Document tools placed after the record's own actions. */
  children?: ComponentChildren;
}

function texteChamp(valeur: unknown, montant: boolean, devise: string): string {
  if (montant) return formaterMontant(valeur ?? 0, devise);
  return valeur === undefined || valeur === null ? '—' : String(valeur);
}

export function FicheDetail(p: PropsFicheDetail) {
  const def = p.definition;
  const statut = champStatut(def);
  const valeurStatut = statut ? p.fiche[statut.cle] : undefined;
  return (
    <article class="mirelo-carte mirelo-fiche" data-testid="fiche-detail" aria-labelledby="titre-fiche">
      <header class="mirelo-carte-entete">
        <div>
          <h2 id="titre-fiche">
            Fiche {def.objetCentral} — {referenceFiche(def, p.fiche)}
          </h2>
          <p class="mirelo-texte-doux">Version {String(p.fiche.version_enregistrement ?? '')}</p>
        </div>
        {valeurStatut != null && valeurStatut !== '' && <BadgeStatut statut={valeurStatut} />}
      </header>
      <dl class="mirelo-fiche-champs">
        {def.champs.map((champ) => {
          const texte = texteChamp(p.fiche[champ.cle], estChampMontant(champ.cle, champ.type), p.devise);
          const large = champ.type === 'textarea' || texte.length > 26;
          return (
            <div key={champ.cle} class={large ? 'mirelo-fiche-champ mirelo-fiche-champ-large' : 'mirelo-fiche-champ'}>
              <dt>{libelleFormulaire(champ, p.devise)}</dt>
              <dd data-testid={`fiche-${champ.cle}`}>{texte}</dd>
            </div>
          );
        })}
      </dl>
      <div class="mirelo-actions">
        {p.peutSupprimer && (
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-danger"
            data-testid="bouton-supprimer-fiche"
            onClick={p.onSupprimer}
          >
            Supprimer
          </button>
        )}
        {p.peutEcrire && (
          <button
            type="button"
            class="mirelo-bouton mirelo-bouton-principal"
            data-testid="bouton-modifier-fiche"
            onClick={p.onModifier}
          >
            Modifier
          </button>
        )}
        <button type="button" class="mirelo-bouton" data-testid="bouton-whatsapp-fiche" onClick={p.onWhatsApp}>
          WhatsApp
        </button>
        {p.children}
      </div>
    </article>
  );
}

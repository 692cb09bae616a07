// How one value of a record is shown in tables and on the sheet.
import type { DefinitionChamp, Valeurs } from '../../model/definitions';
import { estChampMontant, formaterMontant } from '../../core/formats';
import { couleurStatut } from '../liste';

export function BadgeStatut({ statut }: { statut: unknown }) {
  return <span class={`mirelo-statut mirelo-statut-${couleurStatut(statut)}`}>{String(statut ?? '')}</span>;
}

/** A value as text: an amount in the money format, anything else as it is stored. */
export function texteValeur(champ: DefinitionChamp | undefined, fiche: Valeurs, devise: string): string {
  if (!champ) return '';
  const valeur = fiche[champ.cle];
  if (estChampMontant(champ.cle, champ.type)) return formaterMontant(valeur, devise);
  return valeur == null ? '' : String(valeur);
}

/** A status as a coloured badge, an amount in the money format, anything else as text. */
export function Valeur({ champ, fiche, devise }: { champ: DefinitionChamp | undefined; fiche: Valeurs; devise: string }) {
  if (!champ) return null;
  const valeur = fiche[champ.cle];
  if (champ.type === 'statut') return valeur == null || valeur === '' ? null : <BadgeStatut statut={valeur} />;
  return <>{texteValeur(champ, fiche, devise)}</>;
}

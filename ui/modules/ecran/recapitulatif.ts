// Text shared through WhatsApp for one record: a bold title line, then one line per filled field.
import type { DefinitionModule, Valeurs } from '../../model/definitions';
import { estChampMontant, formaterMontant } from '../../core/formats';

export const MESSAGE_WHATSAPP_FICHE = 'WhatsApp ouvert avec le récapitulatif de la fiche.';

export function recapitulatifFiche(def: DefinitionModule, fiche: Valeurs, nomOrganisme: string, devise: string): string {
  const lignes = [`*${nomOrganisme} — ${def.objetCentral}*`];
  for (const champ of def.champs) {
    const valeur = fiche[champ.cle];
    if (valeur == null || String(valeur).trim() === '') continue;
    const texte = estChampMontant(champ.cle, champ.type) ? formaterMontant(valeur, devise) : String(valeur);
    lignes.push(`- ${champ.libelle} : ${texte}`);
  }
  return lignes.join('\n');
}

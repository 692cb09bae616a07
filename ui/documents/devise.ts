// What a change of displayed currency does to the amounts already stored: nothing is converted, so the
// owner is told how many records keep their figures under the new label before the change is saved.
import { lireToutEnsemble } from '../core/base';
import { formaterMontant } from '../core/formats';
import { MODULES } from '../model/definitions';

/** Records holding at least one non-zero amount, and the largest of those amounts (null when none). */
export interface MontantsEnregistres {
  fiches: number;
  exemple: number | null;
}

/**
 * Counts the records whose typed amount fields hold a non-zero number; the example is the largest
 * amount, the one whose change of meaning weighs most, whatever order the stores read in.
 */
export function releverMontants(fichesParModule: readonly (readonly Record<string, unknown>[])[]): MontantsEnregistres {
  let fiches = 0;
  let exemple: number | null = null;
  MODULES.forEach((module, i) => {
    // Computed amounts follow from the typed ones, so these alone tell whether a record holds money.
    const cles = module.champs.filter((c) => c.type === 'montant').map((c) => c.cle);
    for (const fiche of fichesParModule[i] ?? []) {
      const montants = cles.map((cle) => fiche[cle]).filter((v): v is number => typeof v === 'number' && Number.isFinite(v) && v !== 0);
      if (montants.length === 0) continue;
      fiches += 1;
      for (const m of montants) if (exemple === null || Math.abs(m) > Math.abs(exemple)) exemple = m;
    }
  });
  return { fiches, exemple };
}

/** The stored records' amounts, training and example records included: all keep their figures. */
export async function lireMontantsEnregistres(): Promise<MontantsEnregistres> {
  return releverMontants((await lireToutEnsemble(MODULES.map((m) => m.table))) as Record<string, unknown>[][]);
}

/** The question asked before a change of currency relabels stored amounts. */
export function texteChangementDevise(montants: MontantsEnregistres, ancienne: string, nouvelle: string): string {
  const fiches = `${montants.fiches} fiche${montants.fiches > 1 ? 's' : ''}`;
  const exemple = montants.exemple ?? 0;
  return (
    `Les montants enregistrés (${fiches}) ne seront pas convertis : ` +
    `${formaterMontant(exemple, ancienne)} deviendra ${formaterMontant(exemple, nouvelle)}.`
  );
}

// The desktop's reminder of due dates: its one-line text, the day it was last given and the
// device's switch. Pure but for the switch, read from and written to local storage.
import type { AFaire } from './echeances';

/** Local-storage key of the switch; reminders are on until switched off on this device. */
export const CLE_RAPPELS = 'mirelo-rappels-echeances';

/**
 * The notification's text, or null when nothing is overdue or due within 7 days. Example records
 * are left out: they carry fixed dates and would remind of nothing real.
 * "3 échéances dans les 7 jours", "3 échéances dans les 7 jours, 1 en retard", "2 échéances en retard".
 */
export function texteRappel(aFaire: AFaire): string | null {
  const sept = aFaire.sept.filter((e) => !e.exemple).length;
  const retard = aFaire.retard.filter((e) => !e.exemple).length;
  const echeances = (n: number) => `${n} échéance${n > 1 ? 's' : ''}`;
  if (sept > 0) return retard > 0 ? `${echeances(sept)} dans les 7 jours, ${retard} en retard` : `${echeances(sept)} dans les 7 jours`;
  return retard > 0 ? `${echeances(retard)} en retard` : null;
}

/** The calendar day of an instant in the user's time zone, "AAAA-MM-JJ": one reminder per day. */
export function jourRappel(instant: Date): string {
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${instant.getFullYear()}-${deux(instant.getMonth() + 1)}-${deux(instant.getDate())}`;
}

export function lireRappelsActifs(stockage: Pick<Storage, 'getItem'> | null): boolean {
  try {
    return stockage?.getItem(CLE_RAPPELS) !== 'non';
  } catch {
    return true;
  }
}

/** Storage errors are ignored: the switch then holds for this session only. */
export function ecrireRappelsActifs(stockage: Pick<Storage, 'setItem'> | null, actifs: boolean): void {
  try {
    stockage?.setItem(CLE_RAPPELS, actifs ? 'oui' : 'non');
  } catch {
    // Full or disabled storage.
  }
}

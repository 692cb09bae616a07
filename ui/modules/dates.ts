import { maintenant } from '../core/horloge';

const deuxChiffres = (n: number) => String(n).padStart(2, '0');

/** Current local date as "JJ/MM/AAAA". */
export function aujourdhui(): string {
  const d = maintenant();
  return `${deuxChiffres(d.getDate())}/${deuxChiffres(d.getMonth() + 1)}/${String(d.getFullYear()).padStart(4, '0')}`;
}

// The mark an example record carries wherever it is listed (lists, dashboard, search).
import './badge.css';

export function BadgeExemple({ court }: { court?: boolean }) {
  return <span class="mirelo-badge-exemple">{court ? 'EX' : 'EXEMPLE'}</span>;
}

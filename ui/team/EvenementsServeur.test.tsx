import { cleanup, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, test } from 'vitest';
import type { EvenementServeurWifi } from '../core/hote/wifi';
import { EvenementsServeur, momentEvenement, NOMBRE_EVENEMENTS_AFFICHES } from './EvenementsServeur';

afterEach(cleanup);

// Local times, so that the expectations hold in any time zone.
const local = (jour: number, h: number, m: number, s: number) => new Date(2026, 11, jour, h, m, s).getTime();
const MAINTENANT = local(14, 21, 30, 0);

const evenement = (ms: number, type: string, detail: string, adresse = '', compte = ''): EvenementServeurWifi => ({
  horodatage_ms: ms,
  type,
  adresse,
  compte,
  detail,
});

describe('server events on the team screen', () => {
  test('time of day today, with the date another day', () => {
    expect(momentEvenement(local(14, 9, 5, 7), MAINTENANT)).toBe('09:05:07');
    expect(momentEvenement(local(14, 0, 0, 0), MAINTENANT)).toBe('00:00:00');
    expect(momentEvenement(local(13, 23, 59, 59), MAINTENANT)).toBe('13/12/2026 23:59:59');
  });

  test('newest first, in French, with the address and the account when there are', () => {
    render(
      <EvenementsServeur
        maintenantMs={MAINTENANT}
        evenements={[
          evenement(local(13, 23, 0, 0), 'demarrage', 'Partage Wi-Fi local démarré sur http://192.168.1.20:47820'),
          evenement(local(14, 21, 29, 0), 'saturation', '40 demandes refusées', '192.168.1.32'),
          evenement(local(14, 21, 29, 5), 'blocage', 'Connexion refusée 30 s après 5 échecs', '192.168.1.31', 'marie'),
        ]}
      />,
    );
    expect(screen.getByRole('heading', { name: 'Événements du serveur' })).not.toBeNull();
    const lignes = within(screen.getByTestId('table-evenements-serveur')).getAllByRole('row').slice(1);
    expect(lignes.map((l) => [...l.querySelectorAll('td')].map((c) => c.textContent))).toEqual([
      ['21:29:05', 'Blocage', 'Connexion refusée 30 s après 5 échecsAdresse 192.168.1.31 · compte marie'],
      ['21:29:00', 'Demandes refusées', '40 demandes refuséesAdresse 192.168.1.32'],
      ['13/12/2026 23:00:00', 'Démarrage', 'Partage Wi-Fi local démarré sur http://192.168.1.20:47820'],
    ]);
  });

  test('nothing when there is no event; only the latest ones when there are many', () => {
    const { container } = render(<EvenementsServeur maintenantMs={MAINTENANT} evenements={[]} />);
    expect(container.innerHTML).toBe('');
    cleanup();

    const nombreux = Array.from({ length: 200 }, (_, i) =>
      evenement(MAINTENANT - (200 - i) * 1000, 'saturation', `n° ${i}`),
    );
    render(<EvenementsServeur maintenantMs={MAINTENANT} evenements={nombreux} />);
    const details = within(screen.getByTestId('table-evenements-serveur'))
      .getAllByRole('row')
      .slice(1)
      .map((l) => l.lastElementChild?.textContent);
    expect(details).toHaveLength(NOMBRE_EVENEMENTS_AFFICHES);
    expect(details[0]).toBe('n° 199');
  });
});

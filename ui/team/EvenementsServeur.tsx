// What the LAN server refused or did, for the owner: the newest first, at local times.
import './equipe.css';
import type { EvenementServeurWifi } from '../core/hote/wifi';

/** Kept short: the server holds more, the owner needs the latest. */
export const NOMBRE_EVENEMENTS_AFFICHES = 20;

const LIBELLES: Record<string, string> = {
  blocage: 'Blocage',
  saturation: 'Demandes refusées',
  indisponible: 'Enregistrement impossible',
  revocation: 'Révocation',
  demarrage: 'Démarrage',
  arret: 'Arrêt',
};

const heure = (d: Date) => d.toLocaleTimeString('fr-FR', { hour12: false });

/** "14:05:09" today, "13/12/2026 23:59:59" another day (local time). */
export function momentEvenement(ms: number, maintenantMs: number): string {
  const d = new Date(ms);
  return d.toDateString() === new Date(maintenantMs).toDateString()
    ? heure(d)
    : `${d.toLocaleDateString('fr-FR')} ${heure(d)}`;
}

/** "Adresse 192.168.1.31 · compte marie", either part left out when empty. */
const origine = (e: EvenementServeurWifi) =>
  [e.adresse && `Adresse ${e.adresse}`, e.compte && `compte ${e.compte}`].filter(Boolean).join(' · ');

export interface PropsEvenementsServeur {
  /** Oldest first, as the host lists them. */
  evenements: readonly EvenementServeurWifi[];
  maintenantMs: number;
}

export function EvenementsServeur({ evenements, maintenantMs }: PropsEvenementsServeur) {
  if (evenements.length === 0) return null;
  const recents = evenements.slice(-NOMBRE_EVENEMENTS_AFFICHES).reverse();
  return (
    <>
      <h3 id="titre-evenements-serveur">Événements du serveur</h3>
      {/* Three columns fit a phone; focusable so that a keyboard can scroll it on narrower ones. */}
      <div class="mirelo-table-defilante" tabIndex={0} role="region" aria-labelledby="titre-evenements-serveur">
        <table class="mirelo-table mirelo-evenements-serveur" data-testid="table-evenements-serveur">
          <thead>
            <tr>
              <th>Heure</th>
              <th>Événement</th>
              <th>Détail</th>
            </tr>
          </thead>
          <tbody>
            {recents.map((e, i) => (
              <tr key={`${e.horodatage_ms}-${i}`}>
                <td>
                  <time dateTime={new Date(e.horodatage_ms).toISOString()}>{momentEvenement(e.horodatage_ms, maintenantMs)}</time>
                </td>
                <td>{LIBELLES[e.type] ?? e.type}</td>
                <td>
                  {e.detail}
                  {(e.adresse || e.compte) && <div class="mirelo-evenements-origine">{origine(e)}</div>}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </>
  );
}

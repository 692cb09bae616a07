import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { cheminIcone } from './core/icones';
import { identiteApplication } from './core/identite';
import { MODULES } from './modules/definitions';

// Until the application shell exists, booting only waits for the first render; the
// shell will open the database here and decide which screen comes first.
function Application() {
  const [pret, setPret] = useState(false);
  useEffect(() => setPret(true), []);

  if (!pret) return <p class="mirelo-chargement">Chargement de {identiteApplication.nom}...</p>;
  return (
    <main class="mirelo-accueil">
      <header class="mirelo-entete">
        <img src="./medias/logos/logo-cap-solveo-hdr.svg" alt="" width={40} height={40} />
        <h1>{identiteApplication.nom}</h1>
      </header>
      <ul class="mirelo-liste-modules" aria-label="Modules">
        {MODULES.map((m) => (
          <li key={m.id} data-testid={`module-${m.id}`}>
            <img src={cheminIcone(m.icone)} alt="" width={24} height={24} />
            <span>{m.nom}</span>
          </li>
        ))}
      </ul>
    </main>
  );
}

const racine = document.getElementById('root');
if (racine) render(<Application />, racine);

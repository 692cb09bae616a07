import { render } from 'preact';

function Application() {
  return <p class="mirelo-chargement">Chargement de MIRELO Cap Solveo...</p>;
}

const racine = document.getElementById('root');
if (racine) render(<Application />, racine);

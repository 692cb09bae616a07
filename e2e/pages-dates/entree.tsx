// Test page only: one date field alone, held by a tiny form, which shows the text
// the field handed over so that the tests can read it.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { SaisieDateFr } from '../../ui/modules/SaisieDateFr';

function Formulaire() {
  const [valeur, setValeur] = useState('');
  return (
    <main>
      <SaisieDateFr cle="date_debut" libelle="Date de début" valeur={valeur} obligatoire onChange={setValeur} />
      <p>
        Valeur du formulaire : <output data-testid="valeur-formulaire">{valeur}</output>
      </p>
    </main>
  );
}

const racine = document.getElementById('root');
if (racine) render(<Formulaire />, racine);

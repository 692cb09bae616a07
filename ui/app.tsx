import { render } from 'preact';
import './shell/coquille.css';
import { Coquille } from './shell/Coquille';

const racine = document.getElementById('root');
if (racine) render(<Coquille />, racine);

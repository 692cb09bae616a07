import { render } from 'preact';
import './core/coquille/coquille.css';
import { Coquille } from './core/coquille/Coquille';

const racine = document.getElementById('root');
if (racine) render(<Coquille />, racine);

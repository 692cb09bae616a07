// Public entry of the help feature: the offline guide and the About screen.
export { EcranAide } from './EcranAide';
export { EcranAPropos } from './EcranAPropos';
export { sujetModule } from './sujets';
import './aide.css';

// Public entry of the settings feature: the settings screen (organisation identity, document visuals and
// orientations, display of forms, example data) loads on its first visit, in a chunk of its own.
export const chargerEcranParametres = () => import('./EcranParametres').then((m) => m.EcranParametres);

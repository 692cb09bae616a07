// Public entry of the project page: one project with its stages, budget, providers, procedures and
// savings; it loads on its first visit, in a chunk of its own.
export const chargerPageProjet = () => import('./PageProjet').then((m) => m.PageProjet);
export type { PropsPageProjet } from './PageProjet';

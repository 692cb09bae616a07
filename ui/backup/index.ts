// Public entry of the backup feature: encrypted backup and restore, the automatic backup, sync
// packages and the queue of sync conflicts with its dialog.
export type { MessageSauvegarde } from './ActionsSauvegarde';
// The backup and package actions load with the screen that shows them, in a chunk of their own.
export const chargerActionsSauvegarde = () => import('./ActionsSauvegarde').then((m) => m.ActionsSauvegarde);
export const chargerActionsPaquet = () => import('./ActionsSauvegarde').then((m) => m.ActionsPaquet);
export { chargerReglageAuto, lancerSauvegardeAuto } from './auto';
export { BandeauSauvegardeAuto } from './BandeauSauvegardeAuto';
export {
  ajouterConflits,
  chargerConflits,
  type ChoixConflit,
  type ConflitSync,
  definirResolveurWifi,
  ecouterConflits,
  lireConflits,
  type ResolveurWifi,
  resoudreConflit,
} from './conflits';
export { ModaleConflitsSync } from './ModaleConflitsSync';
export { EVENEMENT_RETOUR_SAUVEGARDE } from './ModaleSauvegarde';

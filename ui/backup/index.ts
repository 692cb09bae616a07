// Public entry of the backup feature: encrypted backup and restore, the automatic backup, sync
// packages and the queue of sync conflicts with its dialog.
export { ActionsPaquet, ActionsSauvegarde, type MessageSauvegarde } from './ActionsSauvegarde';
export { chargerReglageAuto, lancerSauvegardeAuto } from './auto';
export { BandeauSauvegardeAuto } from './BandeauSauvegardeAuto';
export {
  ajouterConflits,
  type ChoixConflit,
  type ConflitSync,
  definirResolveurWifi,
  ecouterConflits,
  lireConflits,
  type ResolveurWifi,
  resoudreConflit,
  viderConflits,
} from './conflits';
export { ModaleConflitsSync } from './ModaleConflitsSync';
export { EVENEMENT_RETOUR_SAUVEGARDE } from './ModaleSauvegarde';

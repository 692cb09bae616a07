// Public entry of the business modules: the one screen that lists, shows and edits every module.
export { EcranModule, type OuvertureModule, type VueModule } from './ecran/EcranModule';

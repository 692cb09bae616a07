import type { DefinitionChamp } from './types';

/** The project a step, budget line, contact or saving entry belongs to: a project's title or any text. */
export const champCodeProjet: DefinitionChamp = {
  cle: 'code_projet',
  libelle: 'Code projet',
  type: 'reference',
  obligatoire: true,
  court: true,
  reference: 'projets_vie',
};

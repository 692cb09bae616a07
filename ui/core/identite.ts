// The application's fixed identity; nothing changes it at run time.
// The version's only source is package.json (CMake reads it too, for the host and the package).
import { version } from '../../package.json';

export interface IdentiteApplication {
  readonly nom: string;
  readonly finalite: string;
  readonly identifiantPaquet: string;
  readonly version: string;
  readonly prefixeProduit: string;
}

export const identiteApplication: IdentiteApplication = Object.freeze({
  nom: 'MIRELO Cap Solveo',
  finalite:
    "MIRELO Cap Solveo : Gestion complète hors ligne de projets de vie d'envergure (construction de maison, grand mariage, création d'entreprise, migration) — cadrage et objectifs, planification par étapes et jalons, budget, devis et dépenses, prestataires et contrats, démarches administratives et épargne dédiée.",
  identifiantPaquet: 'com.mirelo.cap_solveo',
  version,
  prefixeProduit: 'PRJ',
});

// IndexedDB name; stored data lives under it, so it must never drift.
export const nomBaseDeDonnees = 'mirelo_' + identiteApplication.identifiantPaquet.replace(/[^A-Za-z0-9]/g, '_');

// Folder under which the host saves files: the name without accents or symbols,
// so that it is a safe folder name on every system.
export function nomDossierApp(nom: string = identiteApplication.nom): string {
  const sansAccents = nom.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
  return sansAccents.replace(/[^A-Za-z0-9 _-]/g, '').trim() || 'MIRELO';
}

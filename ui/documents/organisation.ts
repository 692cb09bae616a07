// The organisation's identity printed on documents, and the countries it may be based in.

/** A country: ISO 4217 `devise` and the label written after amounts, `deviseAffichee`. */
export interface Pays {
  readonly nom: string;
  readonly code: string;
  readonly indicatif: string;
  readonly devise: string;
  readonly deviseAffichee: string;
}

/** Countries in the order of the settings list. */
export const PAYS: readonly Pays[] = Object.freeze(
  (
    [
      ['Cameroun', 'CM', '+237', 'XAF', 'FCFA'],
      ['République centrafricaine', 'CF', '+236', 'XAF', 'FCFA'],
      ['République du Congo', 'CG', '+242', 'XAF', 'FCFA'],
      ['Gabon', 'GA', '+241', 'XAF', 'FCFA'],
      ['Tchad', 'TD', '+235', 'XAF', 'FCFA'],
      ['Bénin', 'BJ', '+229', 'XOF', 'FCFA'],
      ['Burkina Faso', 'BF', '+226', 'XOF', 'FCFA'],
      ["Côte d'Ivoire", 'CI', '+225', 'XOF', 'FCFA'],
      ['Mali', 'ML', '+223', 'XOF', 'FCFA'],
      ['Niger', 'NE', '+227', 'XOF', 'FCFA'],
      ['Sénégal', 'SN', '+221', 'XOF', 'FCFA'],
      ['Togo', 'TG', '+228', 'XOF', 'FCFA'],
      ['République démocratique du Congo', 'CD', '+243', 'CDF', 'CDF'],
    ] as const
  ).map(([nom, code, indicatif, devise, deviseAffichee]) => Object.freeze({ nom, code, indicatif, devise, deviseAffichee })),
);

const PAYS_DEFAUT = PAYS.find((p) => p.code === 'CG') as Pays;

/** The country with this code; unknown or missing codes give "République du Congo". */
export function paysParCode(code: string | null | undefined): Pays {
  return PAYS.find((p) => p.code === code) ?? PAYS_DEFAUT;
}

/** How a country appears in lists, e.g. "Gabon (+241 — FCFA)". */
export function libellePays(pays: Pays): string {
  return `${pays.nom} (${pays.indicatif} — ${pays.deviseAffichee})`;
}

/** Header mentions written when a country is chosen: its name, then "Devise : <label> (<ISO code>)". */
export function mentionsPays(pays: Pays): string {
  return `${pays.nom}\nDevise : ${pays.deviseAffichee} (${pays.devise})`;
}

/** The organisation's identity (settings entry "structure"); images are whole data: URLs. */
export interface StructureOrganisation {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  logoDataUrl?: string;
  apposerSignature: boolean;
  signatureDataUrl?: string;
  apposerCachet: boolean;
  cachetDataUrl?: string;
}

/** The identity used until the user names their organisation. */
export function structureParDefaut(): StructureOrganisation {
  return {
    nomOrganisme: 'Mon Entreprise',
    niveaux: [],
    paysCode: 'CG',
    devise: 'FCFA',
    mentionsDroite: mentionsPays(PAYS_DEFAUT),
    villeSignature: 'Brazzaville',
    signataireTitre: '',
    signataireNom: '',
    signataireFonction: 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}

/** The identity with another country: code, displayed currency and header mentions follow it. */
export function structureAvecPays(structure: StructureOrganisation, code: string): StructureOrganisation {
  const pays = paysParCode(code);
  return { ...structure, paysCode: pays.code, devise: pays.deviseAffichee, mentionsDroite: mentionsPays(pays) };
}

/**
 * A stored identity (database, backup, LAN snapshot) laid over the defaults. A field that is missing
 * or of the wrong type takes its default, so readers never meet a null name or a non-list `niveaux`;
 * fields this version does not know are carried unchanged.
 */
export function lireStructure(stockee: unknown): StructureOrganisation {
  const resultat: Record<string, unknown> = { ...structureParDefaut() };
  if (typeof stockee !== 'object' || stockee === null || Array.isArray(stockee)) {
    return resultat as unknown as StructureOrganisation;
  }
  for (const [cle, valeur] of Object.entries(stockee)) {
    if (cle === '__proto__') continue;
    if (cle === 'niveaux') {
      if (Array.isArray(valeur)) resultat.niveaux = valeur.filter((n) => typeof n === 'string');
    } else if (cle === 'logoDataUrl' || cle === 'signatureDataUrl' || cle === 'cachetDataUrl') {
      if (typeof valeur === 'string') resultat[cle] = valeur;
    } else if (!Object.hasOwn(resultat, cle) || typeof resultat[cle] === typeof valeur) {
      resultat[cle] = valeur;
    }
  }
  return resultat as unknown as StructureOrganisation;
}

// The visuals a document draws (logo, signature, stamp), and the note on those left out of a PDF
// because the engine could not read them. Pure: the engine is not loaded here.
import type { DocumentA4 } from './a4';
import type { ChampDrapeau, ChampImage } from './identite';
import type { StructureOrganisation } from './organisation';

export type VisuelPdf = 'logo' | 'signature' | 'cachet';

export const CHAMPS_VISUELS: Record<VisuelPdf, { image: ChampImage; drapeau: ChampDrapeau; nom: string }> = {
  logo: { image: 'logoDataUrl', drapeau: 'afficherLogo', nom: 'le logo' },
  signature: { image: 'signatureDataUrl', drapeau: 'apposerSignature', nom: 'la signature' },
  cachet: { image: 'cachetDataUrl', drapeau: 'apposerCachet', nom: 'le cachet' },
};

/** The visuals a document draws: their flag on and an image stored. */
export function visuelsActifs(s: StructureOrganisation): VisuelPdf[] {
  return (Object.keys(CHAMPS_VISUELS) as VisuelPdf[]).filter((v) => s[CHAMPS_VISUELS[v].drapeau] && s[CHAMPS_VISUELS[v].image]);
}

/** The document with these visuals switched off (the stored identity is not touched). */
export function documentSansVisuels(doc: DocumentA4, omis: readonly VisuelPdf[]): DocumentA4 {
  const structure = { ...doc.structure };
  for (const v of omis) structure[CHAMPS_VISUELS[v].drapeau] = false;
  return { ...doc, structure };
}

/** The status line's note on visuals left out of a document; empty when none was. */
export function avertissementVisuels(omis: readonly VisuelPdf[]): string {
  if (omis.length === 0) return '';
  const noms = omis.map((v) => CHAMPS_VISUELS[v].nom);
  const liste = noms.length > 1 ? `${noms.slice(0, -1).join(', ')} et ${noms[noms.length - 1]}` : noms[0];
  return `Document créé sans ${liste} : image illisible pour le PDF, à importer de nouveau dans les Paramètres.`;
}

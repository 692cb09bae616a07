// The certificate or diploma as a PDF file: its texts, its file name, and the export through the
// documents feature (saved, not opened).
import { exporterTitrePdf, type PageTitre } from '../documents';
import { identiteApplication } from '../core/identite';
import { reglages } from '../core/reglages';
import type { DemandeTitre } from './evaluation';

/** Brand printed on every title. */
const MARQUE = 'MIRELO';
/** Where titles are issued. */
const VILLE_DELIVRANCE = 'Brazzaville';

/** "Certificat-MIRELO-<reference>.pdf" or "Diplome-MIRELO-<reference>.pdf". */
export function nomFichierTitre(d: DemandeTitre): string {
  return `${d.typeTitre === 'diplome' ? 'Diplome' : 'Certificat'}-MIRELO-${d.reference}.pdf`;
}

/** The texts of the title page. */
export function pageTitre(d: DemandeTitre): PageTitre {
  const application = `${identiteApplication.nom} (v${identiteApplication.version})`;
  const diplome = d.typeTitre === 'diplome';
  return {
    titre: diplome ? 'DIPLÔME OFFICIEL MIRELO DE FIN DE FORMATION' : 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
    beneficiaire: d.apprenant,
    declaration: diplome
      ? `MIRELO certifie que ${d.apprenant} a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier ${application}.`
      : `MIRELO certifie que ${d.apprenant} a réussi avec succès le module « ${d.moduleNom} » de la formation officielle à l'utilisation de ${identiteApplication.nom}, avec la note vérifiée de ${d.note}/20 (seuil requis : 14/20).`,
    lignes: [
      ['Application métier', application],
      diplome
        ? ['Parcours validé', 'Intégralité des 5 modules métier']
        : ['Module validé', `${d.moduleNom} — Note ${d.note}/20`],
      ['Date de réussite / Date de délivrance', `${d.dateReussite} / ${d.dateDelivrance}`],
    ],
    reference: d.reference,
    dateReussite: d.dateReussite,
    dateDelivrance: d.dateDelivrance,
    marque: MARQUE,
    slogan: reglages.sloganFabricant,
    contact: reglages.numeroContactWhatsApp,
    ville: VILLE_DELIVRANCE,
    fonctionSignataire: 'Le Manager',
    nomSignataire: reglages.nomManager,
  };
}

export interface ResultatTitrePdf {
  ok: boolean;
  chemin?: string;
  message: string;
  /** The page the PDF was built from. */
  definition: PageTitre;
}

/**
 * Builds the title's PDF and saves it (not opened). The message is the saving operation's; an
 * engine failure is reported in the result rather than thrown.
 */
export async function genererTitrePdf(d: DemandeTitre): Promise<ResultatTitrePdf> {
  const definition = pageTitre(d);
  try {
    const r = await exporterTitrePdf(definition, nomFichierTitre(d));
    return { ok: r.ok, chemin: r.chemin, message: r.message, definition };
  } catch (e) {
    return {
      ok: false,
      message: `Échec de génération du titre PDF : ${e instanceof Error ? e.message : String(e)}`,
      definition,
    };
  }
}

// The project page as an A4 document for the PDF engine: one table, section by section, with the
// totals written out in their own rows. Pure.
import { delaiEcheance } from '../core/echeances';
import { formaterMontant } from '../core/formats';
import type { ResumeProjet } from '../core/projet';
import type { DocumentA4, StructureOrganisation } from '../documents';
import { jourDe } from '../model/definitions';

const texte = (v: unknown) => (v == null ? '' : String(v).trim());

/** "En cours · 22/12/2026 (Dans 7 jours)": what is known of a state and a deadline. */
function etatEtDate(statut: string, date: string, jours: number | null): string {
  const echeance = date && (jours === null ? date : `${date} (${delaiEcheance(jours)})`);
  return [statut, echeance].filter(Boolean).join(' · ');
}

export const titreProjet = (r: ResumeProjet) => texte(r.projet.nom_complet) || texte(r.projet.code_projet) || 'Projet';

export function documentProjet(r: ResumeProjet, structure: StructureOrganisation, instant: Date): DocumentA4 {
  const m = (v: Parameters<typeof formaterMontant>[0]) => formaterMontant(v, structure.devise);
  const exemple = (ex: boolean, libelle: string) => (ex ? `${libelle} (exemple)` : libelle);
  const lignes: string[][] = [];
  const p = r.progression;
  lignes.push(['Étapes', `${p.terminees} terminée(s) sur ${p.total}`, `${p.pourcent} %`, '', '', '']);
  for (const e of r.etapes) lignes.push(['Étape', exemple(e.exemple, e.libelle), etatEtDate(e.statut, e.date, e.jours), '', '', '']);
  for (const b of r.budget.lignes) {
    const libelle = b.fournisseur ? `${b.libelle} — ${b.fournisseur}` : b.libelle;
    lignes.push(['Budget', exemple(b.exemple, libelle), etatEtDate(b.statut, b.date, null), m(b.prevu), m(b.paye), m(b.reste)]);
  }
  lignes.push(['Total budget', `${r.budget.lignes.length} poste(s)`, '', m(r.budget.prevu), m(r.budget.paye), m(r.budget.reste)]);
  for (const pr of r.prestataires.lignes) {
    const etat = [pr.role, pr.statut, Number(pr.resteBudget) > 0 ? `budget : ${m(pr.resteBudget)} à payer` : ''];
    const reste = pr.id === null ? '' : m(pr.soldeContrat);
    lignes.push(['Prestataire', exemple(pr.exemple, pr.nom), etat.filter(Boolean).join(' · '), '', '', reste]);
  }
  lignes.push(['Total prestataires', 'Soldes des contrats', '', '', '', m(r.prestataires.soldeContrats)]);
  for (const d of r.demarches) {
    lignes.push([d.epargne ? 'Épargne' : 'Démarche', exemple(d.exemple, d.libelle), etatEtDate([d.type, d.statut].filter(Boolean).join(' · '), d.date, d.jours), m(d.montant), '', '']);
  }
  lignes.push(['Total épargne', `${r.epargne.pourcent} % du budget cible (${m(r.epargne.cible)})`, '', m(r.epargne.total), '', '']);
  return {
    titre: titreProjet(r),
    reference: texte(r.projet.code_projet) || undefined,
    dateDocument: jourDe(instant),
    structure,
    entetes: ['Rubrique', 'Élément', 'Statut et échéance', 'Prévu / montant', 'Payé', 'Reste à payer'],
    lignes,
    alignements: ['left', 'left', 'left', 'right', 'right', 'right'],
    // Amounts of up to a billion keep to one line.
    largeursColonnes: ['13%', '*', '*', '14%', '14%', '16%'],
    signable: false,
    orientation: 'portrait',
    typeDocument: 'liste',
  };
}

/** File name of the page's PDF: only letters, digits and dashes of the project's code are kept. */
export function nomFichierProjet(r: ResumeProjet, instant: Date): string {
  const code = texte(r.projet.code_projet).replace(/[^A-Za-z0-9-]+/g, '-').replace(/^-+|-+$/g, '');
  return `projet-${code || 'sans-code'}-${instant.getTime()}.pdf`;
}

import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { ecrirePlusieurs, lireJournal, lireTout, utiliserFabrique } from '../../core/base';
import { fixerHorloge } from '../../core/horloge';
import { type FicheModule, genererExemples, lireTombstones } from '../../core/fiches';
import { moduleParId, type Valeurs } from '../../model/definitions';
import type { IssueMutation } from '../formulaire';
import { EcranModule, type PropsEcranModule } from './EcranModule';
import { recapitulatifFiche } from './recapitulatif';

const m1 = moduleParId('module1');
const m3 = moduleParId('module3');

beforeEach(async () => {
  utiliserFabrique(new IDBFactory());
  await genererExemples('proprietaire');
});
afterEach(cleanup);

async function afficher(props: Partial<PropsEcranModule> = {}) {
  const vues: string[] = [];
  const changements: string[] = [];
  render(
    <EcranModule
      definition={m1}
      utilisateur="awa"
      role="proprietaire"
      devise="FCFA"
      nomOrganisme="Famille Béa"
      formation={false}
      telephone={false}
      onVue={(vue, titre) => vues.push(`${vue}:${titre}`)}
      onDonneesModifiees={() => changements.push('donnees')}
      {...props}
    />,
  );
  const table = await screen.findByTestId('table-module');
  return { table, vues, changements };
}

const lignes = (table: HTMLElement) => within(table).getAllByRole('row').slice(1);
const premieresCellules = (table: HTMLElement, colonne = 1) =>
  lignes(table).map((l) => within(l).getAllByRole('cell')[colonne].textContent);

describe('list', () => {
  test('a long list draws 200 rows at a time; "select all" and the button reach every record', async () => {
    const fiches = Array.from({ length: 450 }, (_, i) => ({
      id: `f${String(i).padStart(3, '0')}`,
      nom_complet: `Projet ${i}`,
      statut: 'En cours',
      est_exemple: false,
      est_formation: false,
    }));
    await ecrirePlusieurs(m1.table, fiches);
    const { table } = await afficher();
    expect(lignes(table)).toHaveLength(200);
    fireEvent.click(within(table).getByRole('checkbox', { name: 'Tout sélectionner' }));
    expect(screen.getByTestId('barre-selection').textContent).toContain('454 élément(s) sélectionné(s)');
    fireEvent.click(screen.getByTestId('bouton-afficher-plus'));
    fireEvent.click(screen.getByTestId('bouton-afficher-plus'));
    expect(lignes(table)).toHaveLength(454);
    expect(screen.queryByTestId('bouton-afficher-plus')).toBeNull();
    // Drawing 454 rows in the test DOM takes seconds on a busy machine.
  }, 30_000);

  test('a new search paints its first rows, then every row of the step', async () => {
    const fiches = Array.from({ length: 150 }, (_, i) => ({ id: `c${i}`, nom_complet: `Chantier ${i}`, est_exemple: false }));
    await ecrirePlusieurs(m1.table, fiches);
    const { table } = await afficher();
    const recherche = screen.getByRole('searchbox');
    fireEvent.input(recherche, { target: { value: 'chantier' } });
    expect(screen.getByTestId('ligne-entete-module').textContent).toBe('150 éléments');
    await waitFor(() => expect(lignes(table)).toHaveLength(150));
    fireEvent.input(recherche, { target: { value: '' } }); // the search is kept for the next screen
  });

  test('examples of module 1: header line, badges, indicators, column headers', async () => {
    const { table } = await afficher();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(m1.nom);
    expect(screen.getByTestId('ligne-entete-module').textContent).toBe('4 éléments (exemples)');
    expect(premieresCellules(table).every((t) => t?.startsWith('EXEMPLE'))).toBe(true);
    expect(within(table).getAllByRole('columnheader').map((c) => c.textContent)).toEqual([
      '',
      'Code projet',
      'Intitulé du projet',
      'Type de projet',
      'Échéance cible [A-Z]',
      'Reste à financer',
      'Statut projet',
      'Actions',
    ]);
    const cartes = within(screen.getByRole('list', { name: 'Indicateurs' })).getAllByRole('listitem');
    expect(cartes.map((c) => c.textContent)).toContain('Projets (En cours)3');
    expect(cartes.map((c) => c.textContent)).toContain('Total projets4');
    expect(cartes[0].textContent).toMatch(/^Total encaissé[\d ]+ FCFA$/);
  });

  test('search ignores accents and case; a search that finds nothing offers to clear the filters', async () => {
    const { table } = await afficher();
    const recherche = screen.getByRole('searchbox', { name: `Rechercher dans ${m1.nom}` });
    fireEvent.input(recherche, { target: { value: 'KINTELE' } });
    expect(premieresCellules(table, 2)).toEqual(['Construction Villa Familiale Kintélé']);
    expect(screen.getByTestId('ligne-entete-module').textContent).toBe('1 élément (exemples)');
    fireEvent.input(recherche, { target: { value: 'introuvable' } });
    expect(screen.getByTestId('etat-vide').textContent).toContain(
      'Aucun résultat ne correspond à votre recherche ou à vos filtres.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Effacer les filtres' }));
    expect(lignes(await screen.findByTestId('table-module'))).toHaveLength(4);
  });

  test('module 3: status filter drives the indicators; money column sorts as numbers, then reverses', async () => {
    const { table } = await afficher({ definition: m3 });
    fireEvent.change(screen.getByRole('combobox', { name: 'Filtrer par statut' }), { target: { value: 'Payé' } });
    expect(lignes(table)).toHaveLength(2);
    const cartes = within(screen.getByRole('list', { name: 'Indicateurs' })).getAllByRole('listitem');
    expect(cartes.slice(2).map((c) => c.textContent)).toEqual(['Budget (Payé)2', 'Total budget2']);

    fireEvent.change(screen.getByRole('combobox', { name: 'Filtrer par statut' }), { target: { value: 'TOUS' } });
    fireEvent.click(screen.getByTestId('tri-montant_total'));
    expect(screen.getByTestId('tri-montant_total').textContent).toBe('Coût total [A-Z]');
    expect(premieresCellules(table, 5)).toEqual(['370 000 FCFA', '1 500 000 FCFA', '2 600 000 FCFA']);
    fireEvent.click(screen.getByTestId('tri-montant_total'));
    expect(premieresCellules(table, 5)).toEqual(['2 600 000 FCFA', '1 500 000 FCFA', '370 000 FCFA']);
  });

  test('the period filter works with the status filter, is kept for the module, and titles the listing', async () => {
    fixerHorloge(() => new Date(2026, 11, 15, 10));
    await afficher({ definition: m3 });
    const periode = () => screen.getByRole('combobox', { name: 'Période (Date dépense)' });
    fireEvent.change(periode(), { target: { value: 'mois' } });
    expect(screen.getByTestId('etat-vide').textContent).toContain('Aucun résultat');
    fireEvent.change(periode(), { target: { value: 'mois-dernier' } });
    expect(lignes(screen.getByTestId('table-module'))).toHaveLength(3);
    fireEvent.change(screen.getByRole('combobox', { name: 'Filtrer par statut' }), { target: { value: 'Payé' } });
    expect(lignes(screen.getByTestId('table-module'))).toHaveLength(2);
    fireEvent.click(screen.getByTestId('bouton-apercu-liste'));
    expect(screen.getByRole('dialog').getAttribute('aria-label')).toBe(
      'Visualiseur PDF A4 : État — Budget, devis et dépenses — novembre 2026',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Fermer le visualiseur documentaire' }));
    fireEvent.change(screen.getByRole('combobox', { name: 'Filtrer par statut' }), { target: { value: 'TOUS' } });

    // A range, typed backwards, then the screen left and opened again: the period is still there.
    fireEvent.change(periode(), { target: { value: 'plage' } });
    fireEvent.input(screen.getByLabelText('Du'), { target: { value: '28/11/2026' } });
    fireEvent.input(screen.getByLabelText('Au'), { target: { value: '27/11/2026' } });
    expect(screen.getByTestId('ligne-entete-module').textContent).toBe('2 éléments (exemples)');
    cleanup();
    await afficher({ definition: m3 });
    expect((periode() as HTMLSelectElement).value).toBe('plage');
    expect(lignes(screen.getByTestId('table-module'))).toHaveLength(2);
    fireEvent.click(screen.getByTestId('bouton-apercu-liste'));
    expect(screen.getByRole('dialog').getAttribute('aria-label')).toBe(
      'Visualiseur PDF A4 : État — Budget, devis et dépenses — du 27/11/2026 au 28/11/2026',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Fermer le visualiseur documentaire' }));
    // Another module keeps its own period; "Tous" lists everything again.
    cleanup();
    await afficher();
    expect((screen.getByRole('combobox', { name: 'Période (Échéance cible)' }) as HTMLSelectElement).value).toBe('tous');
    cleanup();
    await afficher({ definition: m3 });
    fireEvent.change(periode(), { target: { value: 'tous' } });
    expect(lignes(screen.getByTestId('table-module'))).toHaveLength(3);
    fixerHorloge(null);
  }, 30_000);

  test('an empty store offers to create the first record to a user who may write', async () => {
    render(
      <EcranModule
        definition={m1}
        utilisateur="awa"
        role="proprietaire"
        devise="FCFA"
        nomOrganisme=""
        formation={true}
        telephone={false}
      />,
    );
    expect((await screen.findByTestId('etat-vide')).textContent).toContain(`Aucun élément enregistré dans ${m1.nom}.`);
    expect(screen.getByRole('button', { name: 'Créer le premier élément' })).toBeTruthy();
    expect(screen.getByTestId('ligne-entete-module').textContent).toBe('0 élément');
  });
});

describe('deletion', () => {
  test('two selected records: dialog texts, "Annuler" keeps them, confirmation deletes, journals and tombstones', async () => {
    const { table, changements } = await afficher();
    const [a, b] = lignes(table);
    fireEvent.click(within(a).getByRole('checkbox'));
    fireEvent.click(within(b).getByRole('checkbox'));
    expect(screen.getByTestId('barre-selection').textContent).toContain('2 élément(s) sélectionné(s)');

    fireEvent.click(screen.getByRole('button', { name: 'Supprimer (2)' }));
    let dialogue = screen.getByRole('dialog', { name: 'Confirmer la suppression' });
    expect(dialogue.getAttribute('aria-modal')).toBe('true');
    expect(dialogue.textContent).toContain(
      "Voulez-vous supprimer définitivement 2 élément(s) sélectionné(s) ? Cette opération est enregistrée dans le journal d'audit SHA-256.",
    );
    expect(within(dialogue).getByText('2 élément(s) sélectionné(s)').tagName).toBe('B');
    fireEvent.click(within(dialogue).getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await lireTout(m1.table)).toHaveLength(4);

    fireEvent.click(screen.getByRole('button', { name: 'Supprimer (2)' }));
    dialogue = screen.getByRole('dialog', { name: 'Confirmer la suppression' });
    fireEvent.click(within(dialogue).getByTestId('confirmer-suppression'));
    expect((await screen.findByTestId('message-info-module')).textContent).toContain(
      '2 élément(s) supprimé(s) définitivement.',
    );
    await waitFor(() => expect(lignes(screen.getByTestId('table-module'))).toHaveLength(2));
    expect(screen.queryByTestId('barre-selection')).toBeNull();
    expect(changements).toEqual(['donnees']);
    const ids = [a, b].map((l) => l.getAttribute('data-testid')?.replace('ligne-', ''));
    expect((await lireTombstones()).map((t) => [t.id, t.deleted_by]).sort()).toEqual(ids.map((id) => [id, 'awa']).sort());
    const journal = await lireJournal<{ action: string; utilisateur: string }>();
    expect(journal.map((e) => `${e.utilisateur} ${e.action}`)).toContain('awa SUPPRESSION_GROUPEE');

    fireEvent.click(screen.getByRole('button', { name: 'Fermer le message' }));
    expect(screen.queryByTestId('message-info-module')).toBeNull();
  });

  test('from the sheet: the record is shown, deleted, and the screen returns to the list', async () => {
    const { table, vues } = await afficher();
    const id = lignes(table)[0].getAttribute('data-testid')?.replace('ligne-', '') ?? '';
    fireEvent.click(screen.getByTestId(`bouton-ouvrir-${id}`));
    const fiche = screen.getByTestId('fiche-detail');
    expect(within(fiche).getByRole('heading').textContent).toMatch(/^Fiche Projet personnel — PRJ-/);
    expect(fiche.textContent).toContain('Version 1');
    expect(within(fiche).getByText('Budget cible (FCFA)')).toBeTruthy();
    expect(vues.at(-1)).toBe('fiche:Fiche — Projet personnel');

    fireEvent.click(within(fiche).getByRole('button', { name: 'Supprimer' }));
    expect(screen.getByRole('dialog').textContent).toContain('cette fiche (Projet personnel)');
    fireEvent.click(screen.getByTestId('confirmer-suppression'));
    await waitFor(() => expect(lignes(screen.getByTestId('table-module'))).toHaveLength(3));
    expect(vues.at(-1)).toBe(`liste:${m1.nom}`);
  });
});

describe('undo', () => {
  // Generous: these tests write and read the store several times, on machines shared by many jobs.
  const patience = { timeout: 10_000 };
  const trier = (fiches: Valeurs[]) => [...fiches].sort((a, b) => String(a.id).localeCompare(String(b.id)));
  const barre = () => screen.getByTestId('message-info-module');
  const annuler = async (attendu: string) => {
    // Announced with the message that reported the action, and reached by keyboard as any button.
    expect(barre().getAttribute('role')).toBe('status');
    const bouton = within(barre()).getByRole('button', { name: 'Annuler' });
    bouton.focus();
    expect(document.activeElement).toBe(bouton);
    fireEvent.click(bouton);
    await waitFor(() => expect(barre().textContent).toContain(attendu), patience);
    expect(within(barre()).queryByRole('button', { name: 'Annuler' })).toBeNull();
  };

  test('a deletion, an edit and an import are undone from the message bar', async () => {
    const { table } = await afficher();
    const avant = trier(await lireTout(m1.table));
    fireEvent.click(within(lignes(table)[0]).getByRole('checkbox'));
    fireEvent.click(within(lignes(table)[1]).getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Supprimer (2)' }));
    fireEvent.click(screen.getByTestId('confirmer-suppression'));
    await screen.findByText('2 élément(s) supprimé(s) définitivement.', {}, patience);
    await annuler('Suppression annulée : 2 fiche(s) restaurée(s).');
    expect(trier(await lireTout(m1.table))).toEqual(avant);
    expect(await lireTombstones()).toEqual([]);
    await waitFor(() => expect(lignes(screen.getByTestId('table-module'))).toHaveLength(4), patience);

    // Saving an example turns it into an ordinary record; undoing makes it the example it was, as version 3.
    const id = String(avant[0].id);
    fireEvent.click(screen.getByTestId(`bouton-modifier-${id}`));
    fireEvent.click(await screen.findByTestId('bouton-enregistrer', {}, patience));
    await screen.findByText('Modifications enregistrées.', {}, patience);
    await annuler('est revenue à sa version précédente.');
    const retablie = (await lireTout<Valeurs>(m1.table)).find((f) => f.id === id);
    const enveloppe = { op_uuid: retablie?.op_uuid, version_enregistrement: 3, modifie_le: retablie?.modifie_le };
    expect(retablie).toEqual({ ...avant[0], ...enveloppe });
    await waitFor(() => expect(screen.getByTestId(`ligne-${id}`).textContent).toContain('EXEMPLE'), patience);

    fireEvent.change(screen.getByLabelText('Importer CSV'), {
      target: { files: [new File(['code_projet;nom_complet\nP-1;Maison\nP-2;Boutique'], 'p.csv', { type: 'text/csv' })] },
    });
    fireEvent.click(within(await screen.findByRole('dialog', {}, patience)).getByRole('button', { name: 'Importer 2 lignes' }));
    await waitFor(() => expect(barre().textContent).toContain('2 ligne(s) importée(s)'), patience);
    await annuler('Import annulé : 2 fiche(s) retirée(s).');
    expect(await lireTout(m1.table)).toHaveLength(4);
    expect(screen.queryByRole('button', { name: 'Retirer cet import' })).toBeNull();

    const journal = await lireJournal<{ action: string; details: string }>();
    expect(journal.filter((e) => e.action === 'ANNULATION_ACTION').map((e) => e.details)).toEqual([
      'suppression;nb=2',
      'modification;version=3',
      'import;nb=2',
    ]);
  }, 30_000);

  test('the offer goes when the list is left', async () => {
    const { table } = await afficher();
    fireEvent.click(within(lignes(table)[0]).getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Supprimer (1)' }));
    fireEvent.click(screen.getByTestId('confirmer-suppression'));
    await waitFor(() => within(barre()).getByRole('button', { name: 'Annuler' }), patience);
    fireEvent.click(within(lignes(table)[0]).getByRole('button', { name: 'Ouvrir' }));
    fireEvent.click(await screen.findByTestId('bouton-retour-liste', {}, patience));
    await screen.findByTestId('table-module', {}, patience);
    expect(screen.queryByRole('button', { name: 'Annuler' })).toBeNull();
  }, 30_000);
});

describe('back and sheet', () => {
  test('the back event closes the dialog, then leaves the sheet, then is left to the shell', async () => {
    const { table } = await afficher();
    const retour = () => {
      const e = new Event('mirelo-back-module', { cancelable: true });
      act(() => {
        window.dispatchEvent(e);
      });
      return e.defaultPrevented;
    };
    fireEvent.click(within(lignes(table)[0]).getByRole('button', { name: 'Ouvrir' }));
    fireEvent.click(within(screen.getByTestId('fiche-detail')).getByRole('button', { name: 'Supprimer' }));
    expect(retour()).toBe(true);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByTestId('fiche-detail')).toBeTruthy();
    expect(retour()).toBe(true);
    expect(await screen.findByTestId('table-module')).toBeTruthy();
    expect(retour()).toBe(false);
  });

  test('the shared summary lists filled fields in order, amounts in the money format', () => {
    const fiche: Valeurs = { code_projet: 'P-1', nom_complet: 'Maison', lieu_projet: '  ', montant_attendu: 12500000 };
    expect(recapitulatifFiche(m1, fiche, 'Famille Béa', 'FCFA')).toBe(
      '*Famille Béa — Projet personnel*\n- Code projet : P-1\n- Intitulé du projet : Maison\n- Budget cible : 12 500 000 FCFA',
    );
  });
});

describe('form', () => {
  test('edit an example from the list: context bar, save, message, back to the list without the badge', async () => {
    const { table, vues, changements } = await afficher();
    const ligne = lignes(table)[0];
    const id = ligne.getAttribute('data-testid')?.replace('ligne-', '') ?? '';
    fireEvent.click(screen.getByTestId(`bouton-modifier-${id}`));
    expect(vues.at(-1)).toBe('formulaire:Modifier — Projet personnel');
    expect(screen.getByRole('navigation', { name: 'Navigation de la fiche' }).textContent).toContain(
      'Modifier · Projet personnel',
    );
    fireEvent.click(await screen.findByTestId('bouton-enregistrer'));
    expect((await screen.findByTestId('message-info-module')).textContent).toContain('Modifications enregistrées.');
    await waitFor(() => expect(screen.getByTestId(`ligne-${id}`).textContent).not.toContain('EXEMPLE'));
    expect(vues.at(-1)).toBe(`liste:${m1.nom}`);
    expect(changements.length).toBeGreaterThan(0);
    expect(screen.getByTestId('ligne-entete-module').textContent).toBe('4 éléments');

    // The list's message stays with the list: not on the next form, nor back on the list after it.
    fireEvent.click(screen.getByTestId(`bouton-modifier-${id}`));
    await screen.findByTestId('bouton-enregistrer');
    expect(screen.queryByTestId('message-info-module')).toBeNull();
    fireEvent.click(screen.getByTestId('contexte-module-retour'));
    await screen.findByTestId('table-module');
    expect(screen.queryByTestId('message-info-module')).toBeNull();
  });

  test('"Annuler" of the context bar leaves an unchanged form for the list', async () => {
    await afficher();
    fireEvent.click(screen.getByRole('button', { name: `Ajouter ${m1.objetCentral}` }));
    expect(screen.getByRole('navigation', { name: 'Navigation de la fiche' }).textContent).toContain(
      'Nouveau · Projet personnel',
    );
    fireEvent.click(screen.getByTestId('contexte-module-fermer'));
    expect(await screen.findByTestId('table-module')).toBeTruthy();
  });
});

describe('CSV', () => {
  const fichierCsv = () =>
    new File(['code_projet,nom_complet,montant_attendu\r\nP-1,Maison,"12 500 000"\r\n'], 'projets.csv', {
      type: 'text/csv',
    });

  const confirmerImport = async (n: number) =>
    fireEvent.click(
      within(await screen.findByRole('dialog', { name: 'Aperçu de l’import CSV' })).getByRole('button', {
        name: `Importer ${n} ligne${n > 1 ? 's' : ''}`,
      }),
    );

  test('export reports the listed lines; import previews, creates the records, reloads the list and can be removed', async () => {
    const { changements } = await afficher();
    fireEvent.input(screen.getByTestId('recherche-module1'), { target: { value: 'kintele' } });
    fireEvent.click(screen.getByRole('button', { name: 'CSV' }));
    expect((await screen.findByTestId('message-info-module')).textContent).toMatch(
      /^1 ligne\(s\) CSV exportée\(s\)\. Fichier « module1-\d\d-\d\d-\d{4}-\d\d-\d\d-\d\d\.csv » téléchargé\./,
    );
    fireEvent.input(screen.getByTestId('recherche-module1'), { target: { value: '' } });

    const choix = screen.getByLabelText('Importer CSV') as HTMLInputElement;
    fireEvent.change(choix, { target: { files: [fichierCsv()] } });
    // Nothing is written until the preview is confirmed; cancelling leaves the list as it was.
    const apercu = await screen.findByRole('dialog', { name: 'Aperçu de l’import CSV' });
    expect(within(apercu).getByTestId('colonnes-reconnues').textContent).toBe(
      'Colonnes reconnues : code_projet → Code projet, nom_complet → Intitulé du projet, montant_attendu → Budget cible',
    );
    expect(within(apercu).getByTestId('nombre-lignes-import').textContent).toContain('1 ligne(s) à importer.');
    expect(within(apercu).getByTestId('premieres-lignes-import').textContent).toContain('12500000');
    fireEvent.click(within(apercu).getByRole('button', { name: 'Annuler' }));
    expect(await lireTout(m1.table)).toHaveLength(4);
    fireEvent.change(choix, { target: { files: [fichierCsv()] } });
    await confirmerImport(1);
    await waitFor(() =>
      expect(screen.getByTestId('message-info-module').textContent).toContain(
        '1 ligne(s) importée(s) depuis le fichier CSV.',
      ),
    );
    await waitFor(() => expect(lignes(screen.getByTestId('table-module'))).toHaveLength(5));
    expect(changements).toEqual(['donnees']);

    // Removing the import deletes exactly its record, after confirmation, journalled as such.
    fireEvent.click(screen.getByRole('button', { name: 'Retirer cet import' }));
    const question = await screen.findByRole('dialog', { name: 'Confirmer la suppression' });
    expect(question.textContent).toContain('les 1 fiche(s) créée(s) par cet import');
    fireEvent.click(within(question).getByRole('button', { name: 'Confirmer la suppression' }));
    await screen.findByText('Import retiré : 1 fiche(s) supprimée(s).');
    expect((await lireTout(m1.table)).map((f) => f.nom_complet)).not.toContain('Maison');
    expect(await lireTout(m1.table)).toHaveLength(4);
    const journal = await lireJournal<{ action: string; details: string }>();
    expect(journal.map((e) => `${e.action} ${e.details}`)).toContain('RETRAIT_IMPORT_CSV nb=1');
    expect(screen.queryByRole('button', { name: 'Retirer cet import' })).toBeNull();
  });

  test('a file that fills no required field is refused in the preview and nothing is written', async () => {
    await afficher();
    fireEvent.change(screen.getByLabelText('Importer CSV'), {
      target: { files: [new File(['Code projet;Téléphone\nPRJ-1;+242 06'], 'contacts.csv', { type: 'text/csv' })] },
    });
    const refus = await screen.findByRole('dialog', { name: 'Import impossible' });
    expect(within(refus).getByRole('alert').textContent).toMatch(/^Import refusé : ce fichier ne remplit aucun champ obligatoire/);
    expect(within(refus).queryByRole('button', { name: /^Importer/ })).toBeNull();
    fireEvent.click(within(refus).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await lireTout(m1.table)).toHaveLength(4);
  });

  test('in collaborator mode an imported line is sent as an upsert without base version', async () => {
    const operations: Record<string, unknown>[] = [];
    await afficher({
      tablesExternes: { [m1.table]: [{ id: 'x', nom_complet: 'Existant', est_formation: false }] },
      mutationExterne: async (op) => {
        operations.push(op);
        return { ok: true };
      },
    });
    fireEvent.change(screen.getByLabelText('Importer CSV'), { target: { files: [fichierCsv()] } });
    await confirmerImport(1);
    await screen.findByText('1 ligne(s) importée(s) depuis le fichier CSV.');
    expect(operations).toHaveLength(1);
    expect(operations[0]).toMatchObject({ type: 'upsert', table: m1.table, record: { nom_complet: 'Maison' } });
    expect(operations[0]).not.toHaveProperty('base_version');
    expect(await lireTout(m1.table)).toHaveLength(4);
  });

  test('while a file imports, its progress shows and a second file cannot be chosen', async () => {
    const envoyes: unknown[] = [];
    let liberer = () => {};
    await afficher({
      tablesExternes: { [m1.table]: [{ id: 'x', nom_complet: 'Existant', est_formation: false }] },
      mutationExterne: async (op) => {
        envoyes.push(op);
        // The second line waits until the test lets it through.
        if (envoyes.length === 2) await new Promise<void>((fin) => (liberer = fin));
        return { ok: true };
      },
    });
    const choix = screen.getByLabelText('Importer CSV') as HTMLInputElement;
    const csv = new File(['nom_complet\nA\nB\nC'], 'projets.csv', { type: 'text/csv' });
    fireEvent.change(choix, { target: { files: [csv] } });
    await confirmerImport(3);
    await waitFor(() => expect(screen.getByTestId('progression-import-csv').textContent).toBe('Import en cours : 1 / 3'));
    expect(choix.disabled).toBe(true);
    fireEvent.change(choix, { target: { files: [csv] } });
    act(() => liberer());
    await screen.findByText('3 ligne(s) importée(s) depuis le fichier CSV.');
    expect(screen.queryByTestId('progression-import-csv')).toBeNull();
    expect(choix.disabled).toBe(false);
    expect(envoyes).toHaveLength(3);
  });
});

describe('rights', () => {
  test.each([
    ['lecteur', { ajouter: false, importer: false, modifier: false, supprimer: false, lecture: true }],
    ['operateur', { ajouter: true, importer: true, modifier: true, supprimer: false, lecture: false }],
    ['gestionnaire', { ajouter: true, importer: true, modifier: true, supprimer: true, lecture: false }],
  ])('%s', async (role, attendu) => {
    const { table } = await afficher({ role });
    const premiere = lignes(table)[0];
    expect({
      ajouter: screen.queryByRole('button', { name: `Ajouter ${m1.objetCentral}` }) !== null,
      importer: screen.queryByTestId('import-csv') !== null,
      modifier: within(premiere).queryByRole('button', { name: 'Modifier' }) !== null,
      supprimer: (() => {
        fireEvent.click(within(premiere).getByRole('checkbox'));
        return screen.queryByTestId('bouton-supprimer-selection') !== null;
      })(),
      lecture: screen.getByTestId('ligne-entete-module').textContent?.endsWith(' · Lecture seule'),
    }).toEqual(attendu);
    // Export stays open to every role.
    expect(screen.getByRole('button', { name: 'CSV' }).hasAttribute('disabled')).toBe(false);
    fireEvent.click(within(premiere).getByRole('button', { name: 'Ouvrir' }));
    const fiche = screen.getByTestId('fiche-detail');
    expect(within(fiche).queryByRole('button', { name: 'Modifier' }) !== null).toBe(attendu.modifier);
    expect(within(fiche).queryByRole('button', { name: 'Supprimer' }) !== null).toBe(attendu.supprimer);
  });
});

describe('collaborator mode', () => {
  const fiche = (id: string, nom: string, formation = false): FicheModule => ({
    id,
    nom_complet: nom,
    code_projet: id.toUpperCase(),
    statut: 'En cours',
    cree_le: '2026-03-01T09:00:00.000Z',
    modifie_le: `2026-03-0${id.length}T09:00:00.000Z`,
    version_enregistrement: 3,
    op_uuid: `op-${id}`,
    est_exemple: false,
    est_formation: formation,
  });
  const tables = { [m1.table]: [fiche('a', 'Alpha'), fiche('bb', 'Bêta'), fiche('ccc', 'Essai', true)] };

  test('lists the received table without training records and deletes through the mutation function', async () => {
    const operations: Record<string, unknown>[] = [];
    const mutationExterne = async (op: Record<string, unknown>): Promise<IssueMutation> => {
      operations.push(op);
      return op.id === 'a' ? { ok: false, message: 'Rôle refusé.' } : { ok: true };
    };
    const { table } = await afficher({ tablesExternes: tables, mutationExterne });
    expect(premieresCellules(table, 2)).toEqual(['Bêta', 'Alpha']);
    expect(screen.getByTestId('ligne-entete-module').textContent).toBe('2 éléments');

    fireEvent.click(screen.getByRole('checkbox', { name: 'Tout sélectionner' }));
    fireEvent.click(screen.getByTestId('bouton-supprimer-selection'));
    fireEvent.click(screen.getByTestId('confirmer-suppression'));
    // The refusal of the second operation stops the loop; the first was sent.
    expect((await screen.findByTestId('message-info-module')).textContent).toContain('Rôle refusé.');
    expect(operations).toEqual([
      { type: 'delete', table: m1.table, id: 'bb' },
      { type: 'delete', table: m1.table, id: 'a' },
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
    // The owner's local store is not touched from a collaborator's page.
    expect(await lireTout(m1.table)).toHaveLength(4);
  });

  test('a refusal without message shows the default text', async () => {
    await afficher({ tablesExternes: tables, mutationExterne: async () => ({}) });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Sélectionner Alpha' }));
    fireEvent.click(screen.getByTestId('bouton-supprimer-selection'));
    fireEvent.click(screen.getByTestId('confirmer-suppression'));
    expect((await screen.findByTestId('message-info-module')).textContent).toContain(
      "Suppression refusée par l'appareil maître.",
    );
  });
});

describe('phone layout', () => {
  test('three short columns, "EX" badges, a totals row and the row action sheet', async () => {
    const { table } = await afficher({ definition: m3, telephone: true });
    expect(within(table).getAllByRole('columnheader').map((c) => c.textContent)).toEqual([
      'Réf.',
      'Date',
      // The sort of module 3 is remembered from an earlier test, as it is for the life of the page.
      expect.stringMatching(/^Coût/),
      'Actions',
    ]);
    expect(premieresCellules(table, 0).slice(0, 3).every((t) => t?.startsWith('EX'))).toBe(true);
    expect(within(screen.getByTestId('ligne-totaux')).getAllByRole('cell').map((c) => c.textContent)).toEqual([
      'Total (3)',
      '',
      '4 470 000 FCFA',
      '',
    ]);
    const bouton = within(lignes(table)[0]).getByRole('button', { name: /^Actions pour / });
    fireEvent.click(bouton);
    const feuille = screen.getByRole('dialog');
    expect(feuille.getAttribute('aria-modal')).toBe('true');
    expect(within(feuille).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Retour',
      'Fermer',
      'Ouvrir la fiche détaillée',
      "Modifier l'enregistrement",
      'Consulter / PDF A4 interne',
      'Imprimer A4',
      'Supprimer',
    ]);
    fireEvent.click(within(feuille).getByRole('button', { name: 'Ouvrir la fiche détaillée' }));
    expect(screen.getByTestId('fiche-detail')).toBeTruthy();
  });
});

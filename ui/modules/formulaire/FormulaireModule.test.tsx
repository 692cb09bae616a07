import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { lireTout, utiliserFabrique } from '../../core/base';
import { enregistrerFiche, type FicheModule } from '../../core/fiches';
import { fixerHorloge } from '../../core/horloge';
import { moduleParId, type Valeurs } from '../../model/definitions';
import { cleBrouillon, type IssueMutation, MESSAGE_CONFLIT, MESSAGE_HORS_LIGNE, MESSAGE_REFUS_MAITRE } from '../formulaire';
import { FormulaireModule, type PropsFormulaireModule } from './FormulaireModule';

let instant = Date.UTC(2026, 2, 1, 9);

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  localStorage.clear();
  fixerHorloge(() => instant);
  (window as unknown as { happyDOM: { setViewport(v: object): void } }).happyDOM.setViewport({ width: 1200, height: 900 });
});
afterEach(() => {
  cleanup();
  fixerHorloge(null);
});

function monter(moduleId: string, autres: Partial<PropsFormulaireModule> = {}) {
  const props: PropsFormulaireModule = {
    definition: moduleParId(moduleId),
    fiche: null,
    utilisateur: 'awa',
    role: 'proprietaire',
    devise: 'FCFA',
    formation: false,
    tablesReference: {},
    onEnregistre: vi.fn(),
    onFermer: vi.fn(),
    onModifie: vi.fn(),
    onEntrainer: vi.fn(),
    onDonneesModifiees: vi.fn(),
    ...autres,
  };
  const rendu = render(<FormulaireModule {...props} />);
  return { props, rendu };
}

const champ = (cle: string, racine: HTMLElement = document.body) =>
  within(racine).getByTestId(`champ-${cle}`) as HTMLInputElement;
const saisir = (cle: string, valeur: string, racine?: HTMLElement) =>
  fireEvent.input(champ(cle, racine), { target: { value: valeur } });
const enregistrer = () => fireEvent.click(screen.getByTestId('bouton-enregistrer'));
const message = () => screen.queryByTestId('message-formulaire')?.textContent ?? '';

/** The required module-1 fields that have no default. */
function remplirProjet() {
  saisir('nom_complet', 'Villa Kintélé');
  saisir('lieu_projet', 'Brazzaville');
  saisir('montant_attendu', '28 000 000');
  saisir('montant_verse', '12 500 000');
  saisir('avancement_pct', '42');
}

describe('validation', () => {
  test('every faulty field gets its message and nothing is saved', async () => {
    const { props } = monter('module1');
    saisir('montant_verse', '-500');
    saisir('date_debut', '31/02/2026');
    enregistrer();

    const attendus: [string, string][] = [
      ['erreur-nom_complet', 'Le champ « Intitulé du projet » est obligatoire.'],
      ['erreur-lieu_projet', 'Le champ « Lieu / Ville » est obligatoire.'],
      ['erreur-montant_attendu', 'Le champ « Budget cible » est obligatoire.'],
      ['erreur-montant_verse', 'Le champ « Budget mobilisé » ne peut pas être négatif.'],
      ['erreur-avancement_pct', 'Le champ « Avancement % » est obligatoire.'],
      ['erreur-date-date_debut', "La date 31/02/2026 n'existe pas dans le calendrier."],
    ];
    for (const [testId, texte] of attendus) expect(screen.getByTestId(testId).textContent).toBe(texte);
    expect(screen.queryByTestId('erreur-code_projet')).toBeNull();
    await Promise.resolve();
    expect(props.onEnregistre).not.toHaveBeenCalled();
    expect(await lireTout('projets_vie')).toEqual([]);
  });

  test('labels carry the currency and the required mark', () => {
    monter('module1');
    expect(screen.getByLabelText('Budget cible (FCFA) *')).toBe(champ('montant_attendu'));
    expect(screen.getByLabelText('Reste à financer (FCFA)')).toBe(champ('reste_a_payer'));
    expect(screen.getByLabelText('Objectif et critères')).toBe(champ('observations'));
  });

  test('a reader cannot save, whatever the form holds', async () => {
    const { props } = monter('module2', { role: 'lecteur', tablesReference: { projets_vie: [] } });
    enregistrer();
    expect(message()).toBe('Rôle Lecteur : enregistrement refusé (lecture seule).');
    expect(screen.queryByTestId('erreur-designation')).toBeNull();
    expect(screen.queryByTestId('bouton-creation-rapide-code_projet')).toBeNull();
    await Promise.resolve();
    expect(props.onEnregistre).not.toHaveBeenCalled();
  });
});

test('a refused save focuses and shows the first field in error, also when asked from the unsaved-changes dialog', async () => {
  const defiler = vi.spyOn(HTMLElement.prototype, 'scrollIntoView');
  monter('module1');
  saisir('lieu_projet', 'Brazzaville');
  fireEvent.click(screen.getByTestId('bouton-annuler-formulaire'));
  fireEvent.click(screen.getByTestId('bouton-enregistrer-quitter'));
  // The closing dialog hands the focus back to "Annuler" first; the field must win.
  await waitFor(() => expect(document.activeElement).toBe(champ('nom_complet')));
  expect(defiler.mock.contexts.at(-1)).toBe(champ('nom_complet'));

  remplirProjet();
  saisir('date_echeance', '31/02/2026');
  enregistrer();
  await waitFor(() => expect(document.activeElement).toBe(champ('date_echeance')));
  defiler.mockRestore();
});

test('computed fields follow every keystroke and numbers read back grouped', () => {
  monter('module3');
  saisir('quantite', '40');
  saisir('prix_unitaire', '65 000');
  expect(champ('montant_total').value).toBe('2 600 000 FCFA');
  saisir('montant_verse', '1800000');
  expect(champ('reste_a_payer').value).toBe('800 000 FCFA');
  // Shown, read-only and out of the Tab order: nothing typed can land there.
  for (const cle of ['montant_total', 'reste_a_payer']) {
    expect(champ(cle).readOnly).toBe(true);
    expect(champ(cle).tabIndex).toBe(-1);
  }
  // While focused the input keeps what was typed, even a lone minus sign.
  fireEvent.focus(champ('montant_verse'));
  saisir('montant_verse', '-');
  expect(champ('montant_verse').value).toBe('-');
  saisir('montant_verse', '1800000');
  fireEvent.blur(champ('montant_verse'));
  expect(champ('montant_verse').value).toBe('1 800 000');
});

test('creating then editing a record gives version 2 and the matching messages', async () => {
  const premier = monter('module1');
  remplirProjet();
  enregistrer();
  await waitFor(() => expect(premier.props.onEnregistre).toHaveBeenCalled());
  const cree = vi.mocked(premier.props.onEnregistre).mock.calls[0][0];
  expect(cree.message).toBe('Enregistrement créé avec succès.');
  expect(cree.fiche).toMatchObject({ version_enregistrement: 1, montant_attendu: 28_000_000, reste_a_payer: 15_500_000 });
  expect(premier.props.onModifie).toHaveBeenLastCalledWith(false);
  cleanup();

  const second = monter('module1', { fiche: cree.fiche as FicheModule });
  expect(screen.getByTestId('titre-formulaire').textContent).toBe('Modifier — Projet personnel');
  expect(screen.queryByTestId('bouton-entrainer')).toBeNull();
  fireEvent.change(champ('statut'), { target: { value: 'Terminé' } });
  expect(screen.getByTestId('bouton-enregistrer').textContent).toBe('Mettre à jour');
  enregistrer();
  await waitFor(() => expect(second.props.onEnregistre).toHaveBeenCalled());
  expect(vi.mocked(second.props.onEnregistre).mock.calls[0][0].message).toBe('Modifications enregistrées.');
  const stockes = await lireTout<Valeurs>('projets_vie');
  expect(stockes).toHaveLength(1);
  expect(stockes[0]).toMatchObject({ id: cree.fiche?.id, version_enregistrement: 2, statut: 'Terminé' });
});

test('saving an example record makes it a real record', async () => {
  const exemple = await enregistrerFiche('projets_vie', { ...moduleParId('module1').exemples[0], est_exemple: true }, 'awa');
  const { props } = monter('module1', { fiche: exemple });
  enregistrer();
  await waitFor(() => expect(props.onEnregistre).toHaveBeenCalled());
  expect((await lireTout<Valeurs>('projets_vie'))[0]).toMatchObject({ est_exemple: false, version_enregistrement: 2 });
});

test('a new record survives "Abandonner" as a draft until it is saved', async () => {
  const premier = monter('module1');
  const code = champ('code_projet').value;
  saisir('nom_complet', 'Villa Kintélé');
  expect(premier.props.onModifie).toHaveBeenLastCalledWith(true);

  // Back with unsaved changes asks first; back again closes the dialog.
  const retour = new Event('mirelo-back-module', { cancelable: true });
  act(() => {
    window.dispatchEvent(retour);
  });
  expect(retour.defaultPrevented).toBe(true);
  expect(screen.getByRole('dialog', { name: 'Modifications non enregistrées' })).toBeTruthy();
  act(() => {
    window.dispatchEvent(new Event('mirelo-back-module', { cancelable: true }));
  });
  expect(screen.queryByTestId('modal-protection-saisie')).toBeNull();

  fireEvent.click(screen.getByTestId('bouton-annuler-formulaire'));
  fireEvent.click(screen.getByTestId('bouton-abandonner'));
  expect(premier.props.onFermer).toHaveBeenCalledTimes(1);
  cleanup();

  instant += 1_234; // a fresh automatic code would differ
  const second = monter('module1');
  expect(champ('code_projet').value).toBe(code);
  expect(champ('nom_complet').value).toBe('Villa Kintélé');
  remplirProjet();
  enregistrer();
  await waitFor(() => expect(second.props.onEnregistre).toHaveBeenCalled());
  expect(localStorage.getItem(cleBrouillon('module1', false))).toBeNull();
});

test('leaving an untouched form closes it at once, through its button or back', () => {
  const { props } = monter('module1');
  fireEvent.click(screen.getByTestId('bouton-annuler-formulaire'));
  window.dispatchEvent(new Event('mirelo-back-module', { cancelable: true }));
  expect(props.onFermer).toHaveBeenCalledTimes(2);
  expect(screen.queryByTestId('modal-protection-saisie')).toBeNull();
});

test('quick create saves a project and selects its name in the reference field', async () => {
  const { props } = monter('module2', { tablesReference: { projets_vie: [{ nom_complet: 'Grand Mariage' }] } });
  expect(screen.getByTestId('champ-code_projet').getAttribute('list')).toBe('f-code_projet-suggestions');
  expect(document.querySelector('#f-code_projet-suggestions option')?.getAttribute('value')).toBe('Grand Mariage');

  fireEvent.click(screen.getByRole('button', { name: 'Créer rapidement : Projet personnel' }));
  const dialogue = screen.getByRole('dialog', { name: 'Création rapide : Projet personnel' });
  const qa = (cle: string, valeur: string) =>
    fireEvent.input(within(dialogue).getByTestId(`qa-${cle}`), { target: { value: valeur } });
  fireEvent.click(within(dialogue).getByText('Créer et sélectionner'));
  expect(within(dialogue).getByTestId('erreur-creation-rapide').textContent).toBe(
    'Le champ « Intitulé du projet » est obligatoire.',
  );

  qa('nom_complet', 'Villa Kintélé');
  qa('lieu_projet', 'Brazzaville');
  qa('montant_attendu', '28000000');
  qa('montant_verse', '0');
  qa('avancement_pct', '0');
  fireEvent.click(within(dialogue).getByText('Créer et sélectionner'));

  await waitFor(() => expect(screen.queryByTestId('modal-creation-rapide')).toBeNull());
  expect(champ('code_projet').value).toBe('Villa Kintélé');
  expect(message()).toBe('Projet personnel « Villa Kintélé » créé et sélectionné.');
  expect(props.onDonneesModifiees).toHaveBeenCalledTimes(1);
  expect(props.onModifie).toHaveBeenLastCalledWith(true);
  expect(JSON.parse(localStorage.getItem(cleBrouillon('module2', false)) ?? '{}').code_projet).toBe('Villa Kintélé');
  expect(await lireTout('projets_vie')).toEqual([
    expect.objectContaining({ nom_complet: 'Villa Kintélé', est_exemple: false, reste_a_payer: 28_000_000 }),
  ]);
});

test('quick create: the first field has the focus, Escape closes a calendar before the dialog, then "+" has it back', () => {
  monter('module2', { tablesReference: { projets_vie: [] } });
  const plus = screen.getByRole('button', { name: 'Créer rapidement : Projet personnel' });
  plus.focus();
  fireEvent.click(plus);
  const dialogue = screen.getByRole('dialog', { name: 'Création rapide : Projet personnel' });
  expect(document.activeElement).toBe(within(dialogue).getByTestId('qa-code_projet'));

  fireEvent.click(within(dialogue).getByTestId('calendrier-date_debut'));
  fireEvent.keyDown(within(dialogue).getByRole('combobox', { name: 'Mois' }), { key: 'Escape' });
  expect(within(dialogue).queryByRole('dialog')).toBeNull();
  expect(screen.getByRole('dialog', { name: 'Création rapide : Projet personnel' })).toBe(dialogue);
  expect(document.activeElement).toBe(dialogue.querySelector('#qa-date_debut'));

  fireEvent.keyDown(document.activeElement as HTMLElement, { key: 'Escape' });
  expect(screen.queryByTestId('modal-creation-rapide')).toBeNull();
  expect(document.activeElement).toBe(plus);
});

describe('collaborator mode', () => {
  const enCours = {
    id: 'p1',
    version_enregistrement: 3,
    ...moduleParId('module1').exemples[0],
  } as unknown as FicheModule;

  test.each<[string, IssueMutation, { ferme: boolean; message: string }]>([
    ['conflict', { conflit: true }, { ferme: true, message: MESSAGE_CONFLIT }],
    ['offline', { horsLigne: true }, { ferme: true, message: MESSAGE_HORS_LIGNE }],
    ['accepted', { ok: true, message: 'Synchronisé.' }, { ferme: true, message: 'Synchronisé.' }],
    ['refused', { ok: false }, { ferme: false, message: MESSAGE_REFUS_MAITRE }],
  ])('%s', async (_, issue, attendu) => {
    const mutationExterne = vi.fn(async () => issue);
    const { props } = monter('module1', { fiche: enCours, mutationExterne });
    saisir('avancement_pct', '50');
    enregistrer();
    await waitFor(() => expect(mutationExterne).toHaveBeenCalled());

    expect(mutationExterne.mock.calls[0]).toEqual([
      expect.objectContaining({
        type: 'upsert',
        table: 'projets_vie',
        base_version: 3,
        record: expect.objectContaining({ id: 'p1', version_enregistrement: 4, avancement_pct: 50, est_exemple: false }),
      }),
    ]);
    if (attendu.ferme) {
      await waitFor(() => expect(props.onEnregistre).toHaveBeenCalled());
      expect(vi.mocked(props.onEnregistre).mock.calls[0][0].message).toBe(attendu.message);
      expect(vi.mocked(props.onEnregistre).mock.calls[0][0].fiche === undefined).toBe(issue.conflit === true);
      expect(props.onModifie).toHaveBeenLastCalledWith(false);
    } else {
      await waitFor(() => expect(message()).toBe(attendu.message));
      expect(props.onEnregistre).not.toHaveBeenCalled();
    }
    expect(await lireTout('projets_vie')).toEqual([]);
  });

  test('a new record goes without base version; training records stay local', async () => {
    const mutationExterne = vi.fn(async (): Promise<IssueMutation> => ({ ok: true }));
    monter('module1', { mutationExterne });
    remplirProjet();
    enregistrer();
    await waitFor(() => expect(mutationExterne).toHaveBeenCalled());
    const operation = mutationExterne.mock.calls[0] as unknown as [Valeurs];
    expect(operation[0]).not.toHaveProperty('base_version');
    expect(operation[0].record).toMatchObject({ version_enregistrement: 1, est_formation: false });
    cleanup();

    mutationExterne.mockClear();
    const { props } = monter('module1', { mutationExterne, formation: true });
    expect(screen.queryByTestId('bouton-entrainer')).toBeNull();
    remplirProjet();
    enregistrer();
    await waitFor(() => expect(props.onEnregistre).toHaveBeenCalled());
    expect(mutationExterne).not.toHaveBeenCalled();
    expect(await lireTout('projets_vie')).toEqual([expect.objectContaining({ est_formation: true })]);
  });
});

describe('layout', () => {
  const largeurs = () =>
    [...document.querySelectorAll('.mirelo-formulaire-rangee')].map((rangee) =>
      [...rangee.querySelectorAll<HTMLElement>('.mirelo-formulaire-champ')].map((c) => Number(c.dataset.largeur)),
    );

  test('wide windows use the weighted rows', () => {
    monter('module3');
    expect(largeurs()).toEqual([[20, 20, 20, 40], [34, 33, 11, 22], [34, 33, 33], [50, 50], [100]]);
  });

  test('the phone layout pairs short fields', () => {
    (window as unknown as { happyDOM: { setViewport(v: object): void } }).happyDOM.setViewport({ width: 400, height: 800 });
    monter('module1');
    expect(largeurs()).toEqual([[100], [100], [100], [50, 50], [50, 50], [100], [100], [100], [50, 50], [100]]);
  });
});

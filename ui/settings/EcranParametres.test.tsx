import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { useState } from 'preact/hooks';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { lire, lireJournal, utiliserFabrique } from '../core/base';
import { enregistrerFiche, genererExemples } from '../core/fiches';
import type { EntreeJournal } from '../core/journal';
import { type PreferencesAffichage, preferencesParDefaut } from '../core/preferences';
import { MODULES } from '../model/definitions';
import { type StructureOrganisation, structureParDefaut } from '../documents';
import { EcranParametres, type ProprietesEcranParametres } from './EcranParametres';

beforeEach(() => {
  utiliserFabrique(new IDBFactory());
  // Imported files are decoded before they are accepted; the page here has no image decoder.
  vi.stubGlobal('createImageBitmap', async () => ({ width: 1, height: 1, close() {} }));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const NOMBRE_EXEMPLES = MODULES.reduce((n, m) => n + m.exemples.length, 0);

/** Holds the identity and preferences as the shell does, and shows what the screen gave it. */
function afficher(options: { telephone?: boolean; structure?: StructureOrganisation; preferences?: PreferencesAffichage } = {}) {
  const telephone = options.telephone ?? false;
  const etat = {
    structure: options.structure ?? structureParDefaut(),
    preferences: options.preferences ?? preferencesParDefaut(telephone),
  };
  const rappels = {
    onModifie: vi.fn(),
    onExemplesModifies: vi.fn(),
    publierSnapshot: vi.fn(async () => {}),
  };
  function Coquille(props: Partial<ProprietesEcranParametres>) {
    const [structure, setStructure] = useState(etat.structure);
    const [preferences, setPreferences] = useState(etat.preferences);
    return (
      <EcranParametres
        structure={structure}
        onStructure={(s) => {
          etat.structure = s;
          setStructure(s);
        }}
        acteur="awa"
        telephone={telephone}
        preferences={preferences}
        onPreferences={(prefs) => {
          etat.preferences = prefs;
          setPreferences(prefs);
        }}
        {...rappels}
        {...props}
      />
    );
  }
  render(<Coquille />);
  return { etat, ...rappels };
}

const champ = (libelle: string) => screen.getByLabelText(libelle) as HTMLInputElement;
const saisir = (libelle: string, valeur: string) => fireEvent.input(champ(libelle), { target: { value: valeur } });
const message = () => screen.findByTestId('message-parametres');
const stockee = async () => (await lire<{ valeur: StructureOrganisation }>('parametres', 'structure'))?.valeur;
const journal = async () => (await lireJournal<EntreeJournal>()).map((e) => `${e.utilisateur} ${e.action} ${e.cible} ${e.details}`);
const choisirFichier = (libelle: string, fichier: File) => fireEvent.change(champ(libelle), { target: { files: [fichier] } });
// Named and typed otherwise: the stored type comes from the bytes.
const fichierPng = (nom = 'sig.png') =>
  new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])], nom, { type: 'image/jpeg' });

describe('identity', () => {
  test('every control is named by its label and shows the identity', () => {
    afficher({ structure: { ...structureParDefaut(), nomOrganisme: 'Bâtir Ensemble', paysCode: 'ZZ', signataireNom: 'Awa' } });
    expect(screen.getByTestId('param-nom-org')).toBe(champ('Entreprise *'));
    expect(champ('Entreprise *').value).toBe('Bâtir Ensemble');
    // An unknown stored country shows the one documents fall back to.
    expect(champ('Pays & devise').value).toBe('CG');
    expect(within(champ('Pays & devise')).getAllByRole('option')[3].textContent).toBe('Gabon (+241 — FCFA)');
    expect(champ('Ville signature').value).toBe('Brazzaville');
    expect(champ('Fonction').value).toBe('Le Responsable');
    expect(champ('Signataire').value).toBe('Awa');
    expect(champ('Mentions en-tête A4').value).toBe('République du Congo\nDevise : FCFA (XAF)');
    for (const libelle of ['Importer mon logo', 'Importer ma signature', 'Importer mon cachet']) {
      expect(champ(libelle).type).toBe('file');
      expect(champ(libelle).accept).toBe('image/png,image/jpeg,image/webp');
    }
    for (const libelle of ['Afficher mon logo sur les PDF', 'Apposer ma signature', 'Apposer mon cachet']) {
      expect(screen.getByRole('checkbox', { name: libelle })).toHaveProperty('checked', false);
    }
    expect(screen.queryByRole('navigation', { name: 'Sections des paramètres' })).toBeNull();
  });

  test('edits stay a marked draft until saved; saving stores, applies, journals, publishes and says so', async () => {
    const { etat, publierSnapshot, onModifie } = afficher();
    const marque = () => screen.queryByTestId('identite-non-enregistree');
    expect(marque()).toBeNull();
    saisir('Mentions en-tête A4', 'Texte saisi avant');
    fireEvent.change(champ('Pays & devise'), { target: { value: 'CD' } });
    saisir('Entreprise *', 'Bâtir Ensemble');
    expect(champ('Mentions en-tête A4').value).toBe('République démocratique du Congo\nDevise : CDF (CDF)');
    // Neither the rest of the application nor the database sees the draft.
    expect(etat.structure).toEqual(structureParDefaut());
    expect(await stockee()).toBeUndefined();
    expect(marque()?.textContent).toBe('Modifications non enregistrées');
    expect(onModifie).toHaveBeenLastCalledWith(true);

    fireEvent.click(screen.getByRole('button', { name: "Enregistrer l'identité" }));
    expect((await message()).textContent).toContain('Identité et préférences documentaires enregistrées.');
    expect(etat.structure).toMatchObject({ nomOrganisme: 'Bâtir Ensemble', paysCode: 'CD', devise: 'CDF' });
    expect(await stockee()).toEqual(etat.structure);
    // No record holds an amount, so the new currency is saved without a question, and journalled.
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await journal()).toEqual(['awa MAJ_PARAMETRES structure Bâtir Ensemble', 'awa CHANGEMENT_DEVISE structure FCFA → CDF']);
    expect(publierSnapshot).toHaveBeenCalledTimes(1);
    expect(marque()).toBeNull();
    expect(onModifie).toHaveBeenLastCalledWith(false);

    // Typing a field back to its stored value leaves nothing unsaved.
    saisir('Ville signature', 'Dolisie');
    expect(marque()).not.toBeNull();
    saisir('Ville signature', 'Brazzaville');
    expect(marque()).toBeNull();

    fireEvent.click(within(await message()).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByTestId('message-parametres')).toBeNull();
  });

  test('an empty organisation name is refused and nothing is stored', async () => {
    const { etat } = afficher();
    saisir('Entreprise *', '   ');
    fireEvent.click(screen.getByTestId('btn-sauver-structure'));
    expect((await message()).textContent).toContain("Le nom de l'entreprise est obligatoire.");
    expect(champ('Entreprise *').getAttribute('aria-required')).toBe('true');
    expect(etat.structure).toEqual(structureParDefaut());
    expect(await stockee()).toBeUndefined();
    expect(screen.getByTestId('identite-non-enregistree')).toBeTruthy();
  });

  test('a failed write changes nothing in memory, keeps the draft and says so', async () => {
    const { etat, publierSnapshot } = afficher();
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new DOMException('Quota dépassé', 'QuotaExceededError');
    });
    saisir('Ville signature', 'Pointe-Noire');
    fireEvent.click(screen.getByTestId('btn-sauver-structure'));
    expect((await message()).textContent).toContain("Enregistrement impossible : les paramètres n'ont pas été modifiés.");
    fireEvent.click(screen.getByRole('checkbox', { name: 'Afficher mon logo sur les PDF' }));
    await act(() => new Promise((fin) => setTimeout(fin, 30)));

    expect(etat.structure).toEqual(structureParDefaut());
    expect(screen.getByRole('checkbox', { name: 'Afficher mon logo sur les PDF' })).toHaveProperty('checked', false);
    expect(champ('Ville signature').value).toBe('Pointe-Noire');
    expect(screen.getByTestId('identite-non-enregistree')).toBeTruthy();
    vi.restoreAllMocks();
    expect(await stockee()).toBeUndefined();
    expect(await journal()).toEqual([]);
    expect(publierSnapshot).not.toHaveBeenCalled();
  });
});

describe('change of currency', () => {
  const journalStructure = async () => (await journal()).filter((e) => e.includes(' structure '));
  const budget = (prix_unitaire: number, formation = false) =>
    enregistrerFiche('budget_depenses', { designation: 'Ciment', quantite: 1, prix_unitaire, montant_verse: 0 }, 'awa', formation);

  test.each([
    ['no record holds an amount', [0], 'CD', null],
    ['another country with the same label', [720_000], 'SN', null],
    [
      'records hold amounts (training ones too)',
      [720_000, 0, -5],
      'CD',
      'Les montants enregistrés (2 fiches) ne seront pas convertis : 720 000 FCFA deviendra 720 000 CDF.',
    ],
    ['one record', [1_500], 'CD', 'Les montants enregistrés (1 fiche) ne seront pas convertis : 1 500 FCFA deviendra 1 500 CDF.'],
  ])('%s', async (_cas, prix, pays, question) => {
    for (const [i, p] of prix.entries()) await budget(p, i === 2);
    const { etat } = afficher();
    fireEvent.change(champ('Pays & devise'), { target: { value: pays } });
    fireEvent.click(screen.getByTestId('btn-sauver-structure'));
    const devise = pays === 'CD' ? 'CDF' : 'FCFA';
    const changement = devise === 'FCFA' ? [] : ['awa CHANGEMENT_DEVISE structure FCFA → CDF'];
    if (question === null) {
      await waitFor(async () => expect(await stockee()).toMatchObject({ paysCode: pays, devise }));
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(await journalStructure()).toEqual(['awa MAJ_PARAMETRES structure Mon Entreprise', ...changement]);
      return;
    }
    const dialogue = await screen.findByRole('dialog', { name: 'Changer de devise' });
    expect(dialogue.textContent).toContain(question);
    // Cancelling stores nothing and keeps the draft; asking again and confirming saves and journals.
    expect(document.activeElement).toBe(within(dialogue).getByRole('button', { name: 'Annuler' }));
    fireEvent.click(within(dialogue).getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await stockee()).toBeUndefined();
    expect(etat.structure.devise).toBe('FCFA');
    expect(champ('Pays & devise').value).toBe('CD');
    fireEvent.click(screen.getByTestId('btn-sauver-structure'));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Changer quand même' }));
    expect((await message()).textContent).toContain('Identité et préférences documentaires enregistrées.');
    expect(await stockee()).toMatchObject({ paysCode: 'CD', devise: 'CDF' });
    expect(etat.structure.devise).toBe('CDF');
    expect(await journalStructure()).toEqual(['awa MAJ_PARAMETRES structure Mon Entreprise', ...changement]);
  });
});

describe('visuals', () => {
  test('ticking a flag stores it at once and leaves the identity form’s draft unsaved', async () => {
    const { etat } = afficher();
    saisir('Ville signature', 'Dolisie');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Afficher mon logo sur les PDF' }));
    expect((await message()).textContent).toContain('Identité et préférences documentaires enregistrées.');
    expect(await stockee()).toEqual({ ...structureParDefaut(), afficherLogo: true });
    expect(etat.structure).toEqual({ ...structureParDefaut(), afficherLogo: true });
    expect(screen.getByRole('checkbox', { name: 'Afficher mon logo sur les PDF' })).toHaveProperty('checked', true);
    expect(champ('Ville signature').value).toBe('Dolisie');
    expect(screen.getByTestId('identite-non-enregistree')).toBeTruthy();

    // Saving the form afterwards keeps the flag.
    fireEvent.click(screen.getByTestId('btn-sauver-structure'));
    await waitFor(async () => expect(await stockee()).toMatchObject({ villeSignature: 'Dolisie', afficherLogo: true }));
  });

  test('two flags ticked in quick succession are both stored', async () => {
    const { etat } = afficher();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Afficher mon logo sur les PDF' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Apposer mon cachet' }));
    await waitFor(async () => expect(await journal()).toHaveLength(2));
    expect(await stockee()).toMatchObject({ afficherLogo: true, apposerCachet: true });
    expect(etat.structure).toMatchObject({ afficherLogo: true, apposerCachet: true });
  });

  test('importing a signature applies it; "Retour au manuscrit" turns signature and stamp off and keeps the images', async () => {
    const { etat, publierSnapshot } = afficher({ structure: { ...structureParDefaut(), cachetDataUrl: PNG, apposerCachet: true } });
    choisirFichier('Importer ma signature', fichierPng('signature.jpg'));
    expect((await message()).textContent).toContain('Visuel importé et activé pour vos documents A4.');
    const apercu = screen.getByRole('img', { name: 'Aperçu signature' }) as HTMLImageElement;
    expect(apercu.src).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(apercu.style.maxWidth).toBe('80px');
    expect((screen.getByRole('img', { name: 'Aperçu cachet' }) as HTMLImageElement).style.maxWidth).toBe('44px');
    expect(screen.queryByRole('img', { name: 'Aperçu logo' })).toBeNull();
    expect(screen.getByRole('checkbox', { name: 'Apposer ma signature' })).toHaveProperty('checked', true);
    expect(await stockee()).toMatchObject({ signatureDataUrl: PNG, apposerSignature: true });

    fireEvent.click(screen.getByRole('button', { name: 'Retour au manuscrit' }));
    await waitFor(async () => expect(await stockee()).toMatchObject({ apposerSignature: false, apposerCachet: false }));
    expect(screen.getByTestId('message-parametres').textContent).toContain(
      'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.',
    );
    expect(etat.structure).toMatchObject({ signatureDataUrl: PNG, cachetDataUrl: PNG });
    expect(screen.getByRole('img', { name: 'Aperçu signature' })).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: 'Apposer ma signature' })).toHaveProperty('checked', false);
    expect(await journal()).toEqual(['awa MAJ_PARAMETRES structure Mon Entreprise', 'awa MAJ_PARAMETRES structure Mon Entreprise']);
    expect(publierSnapshot).toHaveBeenCalledTimes(2);
  });

  test('"Retirer" deletes the stored image and turns its flag off, the other visuals kept', async () => {
    const { etat } = afficher({
      structure: { ...structureParDefaut(), logoDataUrl: PNG, afficherLogo: true, cachetDataUrl: PNG, apposerCachet: true },
    });
    expect(screen.queryByRole('button', { name: 'Retirer la signature' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Retirer le logo' }));
    expect((await message()).textContent).toContain('Visuel retiré : vos documents A4 ne le montrent plus.');
    const stockage = await stockee();
    expect(stockage).not.toHaveProperty('logoDataUrl');
    expect(stockage).toMatchObject({ afficherLogo: false, cachetDataUrl: PNG, apposerCachet: true });
    expect(etat.structure).not.toHaveProperty('logoDataUrl');
    expect(screen.queryByRole('img', { name: 'Aperçu logo' })).toBeNull();
    expect(screen.getByRole('checkbox', { name: 'Afficher mon logo sur les PDF' })).toHaveProperty('checked', false);
    expect(await journal()).toEqual(['awa MAJ_PARAMETRES structure Mon Entreprise']);
  });

  test('a file that is not an image is refused and changes nothing', async () => {
    const { etat } = afficher();
    choisirFichier('Importer mon logo', new File(['texte, pas une image'], 'logo.png', { type: 'image/png' }));
    const ligne = await message();
    expect(ligne.textContent).toContain("Ce fichier n'est pas une image : choisissez un fichier PNG, JPEG ou WebP.");
    expect(etat.structure).toEqual(structureParDefaut());
    expect(screen.queryByRole('img', { name: 'Aperçu logo' })).toBeNull();
    expect(await stockee()).toBeUndefined();
    expect(await journal()).toEqual([]);
  });
});

describe('display and examples', () => {
  test.each([
    [false, 'px', true, 'Rétablir les valeurs par défaut', 'Saisie confortable 16 px — hauteur et espacement appliqués', [44, 8]],
    [true, 'dp', false, 'Rétablir par défaut (40 dp / 2 dp)', 'Saisie 40 dp / 2 dp — compacte et confortable', [40, 2]],
  ])('phone %s: sliders in %s keep the customised mark (%s), the preview follows, reset gives the defaults', (telephone, unite, personnalise, reset, exemple, [h, g]) => {
    const { etat } = afficher({
      telephone,
      preferences: { hauteurChampPx: 48, espacementLibellePx: 6, personnaliseParUtilisateur: personnalise, versionSchema: 2 },
    });
    const hauteur = screen.getByRole('slider', { name: `Hauteur (48 ${unite})` });
    expect(hauteur).toBe(screen.getByTestId('slider-hauteur-champs'));
    expect([hauteur.getAttribute('min'), hauteur.getAttribute('max'), hauteur.getAttribute('step')]).toEqual(['40', '56', '1']);
    fireEvent.input(hauteur, { target: { value: '53' } });
    fireEvent.input(screen.getByRole('slider', { name: `Écart libellé (6 ${unite})` }), { target: { value: '15' } });
    expect(etat.preferences).toEqual({
      hauteurChampPx: 53,
      espacementLibellePx: 15,
      personnaliseParUtilisateur: personnalise,
      versionSchema: 2,
    });
    expect(screen.getByRole('slider', { name: `Hauteur (53 ${unite})` })).toBeTruthy();
    const apercu = screen.getByTestId('apercu-reglages-form');
    expect(apercu.textContent).toContain('Aperçu immédiat (mémorisé pour votre compte)');
    expect(apercu.style.getPropertyValue('--mirelo-field-height')).toBe('53px');
    expect(apercu.style.getPropertyValue('--mirelo-label-gap')).toBe('15px');
    expect(within(apercu).getByLabelText('Exemple de libellé')).toMatchObject({ value: exemple, readOnly: true });

    fireEvent.click(screen.getByRole('button', { name: reset }));
    expect(etat.preferences).toEqual(preferencesParDefaut(telephone));
    expect(etat.preferences).toMatchObject({ hauteurChampPx: h, espacementLibellePx: g });
    expect(screen.getByRole('slider', { name: `Écart libellé (${g} ${unite})` })).toBeTruthy();
  });

  test('phone layout offers anchors to the cards', () => {
    afficher({ telephone: true });
    const liens = within(screen.getByRole('navigation', { name: 'Sections des paramètres' })).getAllByRole('link');
    expect(liens.map((a) => [a.textContent, a.getAttribute('href')])).toEqual([
      ['Identité', '#param-identite'],
      ['Visuels A4', '#param-visuels'],
      ['Orientation', '#param-orientation'],
      ['Affichage', '#param-affichage'],
    ]);
    for (const lien of liens) expect(document.querySelector(lien.getAttribute('href') ?? '')).not.toBeNull();
  });

  test('example buttons report their counts and refresh the counters; real records are kept', async () => {
    const { onExemplesModifies } = afficher();
    fireEvent.click(screen.getByRole('button', { name: 'Générer des exemples' }));
    await waitFor(() => expect(screen.getByTestId('message-parametres').textContent).toContain(`${NOMBRE_EXEMPLES} exemples créés.`));
    expect(onExemplesModifies).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByTestId('btn-effacer-exemples'));
    await waitFor(() =>
      expect(screen.getByTestId('message-parametres').textContent).toContain(
        `${NOMBRE_EXEMPLES} exemples supprimés (vos fiches réelles sont préservées).`,
      ),
    );
    expect(onExemplesModifies).toHaveBeenCalledTimes(2);
    expect(await journal()).toEqual([
      `awa GENERATION_EXEMPLES tous_modules nb=${NOMBRE_EXEMPLES}`,
      `awa EFFACEMENT_EXEMPLES tous_modules nb=${NOMBRE_EXEMPLES}`,
    ]);
  });

  test('a failed erasing shows why and still refreshes the counters', async () => {
    await genererExemples('awa');
    const { onExemplesModifies } = afficher();
    vi.spyOn(IDBObjectStore.prototype, 'delete').mockImplementation(() => {
      throw new DOMException('Base fermée', 'InvalidStateError');
    });
    fireEvent.click(screen.getByRole('button', { name: 'Effacer les exemples' }));
    const ligne = await message();
    expect(ligne.textContent).toContain('Effacement des exemples impossible : Base fermée');
    expect(onExemplesModifies).toHaveBeenCalledTimes(1);
  });
});

describe('reminders of due dates', () => {
  test('the switch shows in the desktop window only and is kept for the device', async () => {
    localStorage.clear();
    afficher();
    expect(screen.queryByTestId('interrupteur-rappels')).toBeNull(); // a browser: no desktop to notify
    cleanup();

    vi.stubGlobal('__MIRELO__', { core: { invoke: vi.fn() } });
    afficher();
    const interrupteur = screen.getByRole('switch', { name: /Notifier chaque jour/ }) as HTMLInputElement;
    expect(interrupteur.checked).toBe(true);
    fireEvent.click(interrupteur);
    expect((await message()).textContent).toContain('Rappels des échéances désactivés sur cet ordinateur.');
    cleanup();
    afficher();
    expect((screen.getByTestId('interrupteur-rappels') as HTMLInputElement).checked).toBe(false);
    localStorage.clear();
  });
});

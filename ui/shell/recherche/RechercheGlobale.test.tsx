import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, expect, test, vi } from 'vitest';
import { ecrirePlusieurs, utiliserFabrique } from '../../core/base';
import { RechercheGlobale } from './RechercheGlobale';

afterEach(cleanup);

const tables = {
  projets_vie: [{ id: 'p1', code_projet: 'PRJ-1', nom_complet: 'Maison Kintélé', est_formation: false }],
  prestataires_contacts: [
    { id: 'c1', code_contact: 'CNT-1', nom_complet: 'Maçon Kinté', est_formation: false },
    { id: 'c2', code_contact: 'CNT-2', nom_complet: 'Ancien contact', est_formation: true },
  ],
};

test('typed text ranks the records; arrows move through them across groups, Enter opens the chosen one', async () => {
  const onOuvrir = vi.fn();
  render(
    <RechercheGlobale initiale="kint" formation={false} version={0} tablesExternes={tables} onOuvrir={onOuvrir} onFermer={() => {}} />,
  );
  const champ = screen.getByRole('combobox', { name: 'Rechercher dans tous les modules' });
  await screen.findByText('2 résultats');
  const options = screen.getAllByRole('option');
  expect(options.map((o) => o.getAttribute('aria-selected'))).toEqual(['true', 'false']);
  expect(champ.getAttribute('aria-activedescendant')).toBe(options[0].id);
  fireEvent.keyDown(champ, { key: 'ArrowDown' });
  expect(champ.getAttribute('aria-activedescendant')).toBe(options[1].id);
  fireEvent.keyDown(champ, { key: 'ArrowDown' }); // wraps round
  fireEvent.keyDown(champ, { key: 'ArrowUp' });
  fireEvent.keyDown(champ, { key: 'Enter' });
  expect(onOuvrir).toHaveBeenCalledWith('module4', 'c1');

  // A training record of the owner's copy is never listed; nothing found says so.
  fireEvent.input(champ, { target: { value: 'ancien' } });
  expect(await screen.findByText('Aucun résultat pour « ancien ».')).toBeTruthy();
  fireEvent.keyDown(champ, { key: 'Enter' });
  expect(onOuvrir).toHaveBeenCalledTimes(1);
});

test('the stores are read again once the version changes, not before', async () => {
  utiliserFabrique(new IDBFactory());
  const ouvrir = (version: number) =>
    render(<RechercheGlobale initiale="kint" formation={false} version={version} onOuvrir={() => {}} onFermer={() => {}} />);
  await ecrirePlusieurs('projets_vie', [{ id: 'p1', code_projet: 'PRJ-1', nom_complet: 'Maison Kintélé', est_formation: false }]);
  ouvrir(1);
  await screen.findByText('1 résultat');
  cleanup();
  await ecrirePlusieurs('projets_vie', [{ id: 'p2', code_projet: 'PRJ-2', nom_complet: 'Kinté bis', est_formation: false }]);
  ouvrir(1);
  await screen.findByText('1 résultat');
  cleanup();
  ouvrir(2);
  await screen.findByText('2 résultats');
});

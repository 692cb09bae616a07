import { describe, expect, test } from 'vitest';
import { actionRaccourci, type ContexteRaccourci, estChampSaisie } from './raccourcis';

const touche = (combinaison: string) => {
  const parties = combinaison.split('+');
  const key = parties.pop() ?? '';
  return { key, ctrlKey: parties.includes('Ctrl'), metaKey: parties.includes('Cmd'), altKey: parties.includes('Alt') };
};

const ecrans: Record<string, Omit<ContexteRaccourci, 'dansChamp'>> = {
  accueil: { ecran: 'accueil', vueModule: null, dialogueOuvert: false },
  liste: { ecran: 'module', vueModule: 'liste', dialogueOuvert: false },
  fiche: { ecran: 'module', vueModule: 'fiche', dialogueOuvert: false },
  formulaire: { ecran: 'module', vueModule: 'formulaire', dialogueOuvert: false },
  dialogue: { ecran: 'module', vueModule: 'formulaire', dialogueOuvert: true },
};

describe('keyboard shortcuts', () => {
  test.each([
    // key, focus in a field, screen, action
    ['Ctrl+k', false, 'accueil', 'recherche-globale'],
    ['Ctrl+K', false, 'fiche', 'recherche-globale'],
    ['Cmd+k', false, 'liste', 'recherche-globale'],
    ['Ctrl+k', true, 'liste', null],
    ['Ctrl+k', false, 'dialogue', null],
    ['Ctrl+n', false, 'liste', 'nouveau'],
    ['Ctrl+n', false, 'fiche', 'nouveau'],
    ['Ctrl+n', false, 'formulaire', null],
    ['Ctrl+n', false, 'accueil', null],
    ['Ctrl+n', true, 'liste', null],
    ['/', false, 'liste', 'chercher-liste'],
    ['Ctrl+f', false, 'liste', 'chercher-liste'],
    ['/', true, 'liste', null],
    ['/', false, 'fiche', null],
    ['Ctrl+f', false, 'accueil', null],
    ['Ctrl+s', true, 'formulaire', 'enregistrer'],
    ['Ctrl+s', false, 'formulaire', 'enregistrer'],
    ['Ctrl+s', false, 'liste', null],
    ['Ctrl+s', true, 'dialogue', null],
    ['Escape', true, 'formulaire', 'quitter-formulaire'],
    ['Escape', false, 'formulaire', 'quitter-formulaire'],
    ['Escape', false, 'dialogue', null],
    ['Escape', false, 'fiche', null],
    ['Alt+Ctrl+k', false, 'liste', null],
    ['n', false, 'liste', null],
    ['s', true, 'formulaire', null],
  ] as const)('%s, in a field: %s, on %s → %s', (combinaison, dansChamp, ecran, attendu) => {
    expect(actionRaccourci(touche(combinaison), { ...ecrans[ecran], dansChamp })).toBe(attendu);
  });

  test('fields that take typed text', () => {
    const el = (html: string) => {
      const div = document.createElement('div');
      div.innerHTML = html;
      return div.firstElementChild;
    };
    expect(
      ['<input>', '<input type="search">', '<textarea></textarea>', '<select></select>', '<input type="checkbox">', '<button></button>', null].map(
        (h) => estChampSaisie(h === null ? null : el(h)),
      ),
    ).toEqual([true, true, true, true, false, false, false]);
  });
});

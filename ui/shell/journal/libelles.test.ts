import { describe, expect, it } from 'vitest';
import { horodatageLocal, libelleAction, libelleCible } from './libelles';

// UTC+1 all year: the local day can differ from the stored UTC day.
process.env.TZ = 'Africa/Kinshasa';

describe('journal words', () => {
  it.each([
    ['CREATION', 'Création'],
    ['SUPPRESSION_GROUPEE', 'Suppression'],
    ['REVOCATION_APPAREIL_WIFI', 'Appareil Wi-Fi révoqué'],
    ['ANNULATION_INVITATION', 'Invitation annulée'],
    ['CODE_INCONNU', 'CODE_INCONNU'],
    [undefined, ''],
  ])('action %s → %s', (action, attendu) => expect(libelleAction(action)).toBe(attendu));

  it.each([
    ['budget_depenses:3f2a9c1b-77aa-4c1e-9d2b-0a1b2c3d4e5f', 'Poste budgétaire · 3f2a9c1b'],
    ['budget_depenses', 'Budget, devis et dépenses'],
    ['tous_modules', 'Tous les modules'],
    ['serveur_lan', 'Serveur Wi-Fi local'],
    ['awa (Téléphone)', 'awa (Téléphone)'],
    ['http://192.168.1.20:47820', 'http://192.168.1.20:47820'],
    ['table_inconnue:x', 'table_inconnue:x'],
  ])('target %s → %s', (cible, attendu) => expect(libelleCible(cible)).toBe(attendu));

  it.each([
    ['2026-03-01T08:15:42.123Z', '01/03/2026 09:15:42'],
    ['2026-03-01T23:30:05.000Z', '02/03/2026 00:30:05'],
    ['abimé', 'abimé'],
    [null, ''],
  ])('stamp %s → local %s', (horodatage, attendu) => expect(horodatageLocal(horodatage)).toBe(attendu));
});

import { describe, expect, it } from 'vitest';
import { ajouterInvitation, codeInvitation, creerInvitation, messageInvitation, validerInvitation } from './invitations';

const T = Date.UTC(2026, 2, 1, 13, 20);
const inv = creerInvitation('c1', 'awa', 'Awa Diallo', '', 'http://192.168.1.20:47820//', T, '004217');

describe('invitations', () => {
  it('builds the link from the base address and expires 15 minutes after creation', () => {
    expect(inv.lien_local).toBe('http://192.168.1.20:47820/rejoindre-equipe?invite=004217');
    expect(inv.expire_le_ms - T).toBe(900_000);
    expect(inv.expire_le).toBe(new Date(T + 900_000).toISOString());
    expect(codeInvitation()).toMatch(/^\d{6}$/);
  });

  it.each([
    ['valid, spaces around the code', inv, ' 004217 ', T + 900_000, null],
    ['one millisecond late', inv, '004217', T + 900_001, 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.'],
    ['already used', { ...inv, statut: 'consommee' as const }, '004217', T, 'Cette invitation a déjà été utilisée.'],
    ['cancelled, even late', { ...inv, statut: 'annulee' as const }, '004217', T + 10 ** 7, 'Cette invitation a été annulée.'],
    ['wrong code', inv, '004218', T, "Code d'invitation incorrect."],
  ])('%s', (_cas, invitation, code, quand, raison) => {
    expect(validerInvitation(invitation, code, quand)).toEqual(raison === null ? { valide: true } : { valide: false, raison });
  });

  it('keeps the 30 newest', () => {
    let liste = [] as ReturnType<typeof ajouterInvitation>;
    for (let i = 0; i < 31; i++) liste = ajouterInvitation(liste, { ...inv, code: String(i).padStart(6, '0') });
    expect(liste).toHaveLength(30);
    expect(liste[0].code).toBe('000030');
    expect(liste.at(-1)?.code).toBe('000001');
  });

  it('writes the message with the Wi-Fi name or its default', () => {
    const lignes = messageInvitation('MIRELO Cap Solveo', inv, '', 'Jean Mbemba').split('\n');
    expect(lignes).toHaveLength(18);
    expect(lignes[2]).toBe('Bonjour *Awa Diallo*,');
    expect(lignes[7]).toBe(
      "Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.",
    );
    expect(lignes[10]).toBe(inv.lien_local);
    expect(lignes[12]).toMatch(/^Valable jusqu'à \*\d\d:\d\d\*, soit 15 minutes après sa génération\.$/);
    expect(lignes[17]).toBe('Si votre invitation a expiré, demandez-en une nouvelle à Jean Mbemba.');
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { reglages } from '../reglages';
import { lienWhatsApp, ouvrirWhatsApp } from './whatsapp';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const MESSAGE_OUVERT = "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.";

describe('lienWhatsApp', () => {
  it.each([
    ['+242 06 123 45 67', 'Code : 4F7 & co?', 'https://wa.me/242061234567?text=Code%20%3A%204F7%20%26%20co%3F'],
    ['(33) 6-12.34', 'Été\nà 8h', 'https://wa.me/3361234?text=%C3%89t%C3%A9%0A%C3%A0%208h'],
    // No digit: no recipient, the user picks the contact in WhatsApp.
    ['pas de numéro', 'a', 'https://wa.me/?text=a'],
    ['', '', 'https://wa.me/?text='],
  ])('%j, %j', (telephone, message, lien) => {
    expect(lienWhatsApp(message, telephone)).toBe(lien);
  });

  it('without a number, a shared text goes to no one rather than to the maker', () => {
    expect(lienWhatsApp('*Budget* : 1 500 000 FCFA')).toBe('https://wa.me/?text=*Budget*%20%3A%201%20500%20000%20FCFA');
    expect(lienWhatsApp('Bonjour', reglages.numeroContactWhatsApp)).toBe('https://wa.me/242060000000?text=Bonjour');
  });
});

describe('ouvrirWhatsApp', () => {
  const lien = 'https://wa.me/242061234567?text=Salut';

  it('asks the desktop host to open the link', async () => {
    const invoke = vi.fn(async () => null);
    vi.stubGlobal('__MIRELO__', { core: { invoke } });
    const ouvrir = vi.spyOn(window, 'open');
    expect(await ouvrirWhatsApp('Salut', '242 06 123 45 67')).toEqual({ ok: true, lien, message: MESSAGE_OUVERT });
    expect(invoke).toHaveBeenCalledWith('ouvrir_url_externe', { url: lien });
    expect(ouvrir).not.toHaveBeenCalled();
  });

  it('falls through a refused desktop call to the mobile shell, then to a new tab', async () => {
    vi.stubGlobal('__MIRELO__', {
      core: { invoke: vi.fn(async () => Promise.reject(new Error("Seule l'ouverture volontaire de WhatsApp…"))) },
    });
    const openWhatsApp = vi.fn(async () => undefined);
    vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: { MireloNative: { openWhatsApp } } });
    const ouvrir = vi.spyOn(window, 'open').mockReturnValue(null);

    expect(await ouvrirWhatsApp('Salut', '242061234567')).toEqual({ ok: true, lien, message: MESSAGE_OUVERT });
    expect(openWhatsApp).toHaveBeenCalledWith({ url: lien });
    expect(ouvrir).not.toHaveBeenCalled();

    openWhatsApp.mockRejectedValueOnce(new Error('WhatsApp absent'));
    expect((await ouvrirWhatsApp('Salut', '242061234567')).ok).toBe(true);
    expect(ouvrir).toHaveBeenCalledWith(lien, '_blank', 'noopener,noreferrer');
  });

  it('opens a new tab in a plain browser', async () => {
    const ouvrir = vi.spyOn(window, 'open').mockReturnValue(null);
    expect(await ouvrirWhatsApp('Salut', '242061234567')).toEqual({ ok: true, lien, message: MESSAGE_OUVERT });
    expect(ouvrir).toHaveBeenCalledWith(lien, '_blank', 'noopener,noreferrer');
  });
});

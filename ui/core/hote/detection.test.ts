import { afterEach, describe, expect, it, vi } from 'vitest';
import { detecterHote, detecterHoteMobile, hotePresent } from './detection';

afterEach(() => {
  vi.unstubAllGlobals();
});

const plugin = { saveFile: vi.fn() };
const capacitor = (natif: boolean, avecPlugin = true) => ({
  isNativePlatform: () => natif,
  Plugins: avecPlugin ? { MireloNative: plugin } : {},
});

describe('detecterHote', () => {
  it('takes the public namespace when it has an invoke function', () => {
    const core = { invoke: vi.fn(async () => 'ok') };
    vi.stubGlobal('__MIRELO__', { core });
    vi.stubGlobal('__MIRELO_INTERNE__', { invoke: vi.fn() });
    expect(detecterHote()).toBe(core);
  });

  it('wraps the internal bridge when the public namespace has no invoke', async () => {
    const interne = {
      invoke: vi.fn(function (this: unknown, cmd: string) {
        if (this !== interne) throw new Error('appel détaché');
        if (cmd === 'casse') throw new Error('refus');
        return 'valeur';
      }),
    };
    vi.stubGlobal('__MIRELO__', { core: {} });
    vi.stubGlobal('__MIRELO_INTERNE__', interne);
    const hote = detecterHote();
    expect(hote).not.toBeNull();
    await expect(hote?.invoke('etat_serveur_wifi', {})).resolves.toBe('valeur');
    expect(interne.invoke).toHaveBeenCalledWith('etat_serveur_wifi', {});
    // A synchronous throw reaches the caller as a rejection, not as a throw.
    await expect(hote?.invoke('casse', {})).rejects.toThrow('refus');
  });

  it('answers null without a bridge', () => {
    vi.stubGlobal('__MIRELO__', { core: { invoke: 'pas une fonction' } });
    expect(detecterHote()).toBeNull();
  });
});

describe('detecterHoteMobile and hotePresent', () => {
  it.each([
    ['native shell with the plugin', capacitor(true), true],
    ['shell not native', capacitor(false), false],
    ['native shell without the plugin', capacitor(true, false), false],
    ['shell without isNativePlatform', { Plugins: { MireloNative: plugin } }, false],
    ['no shell', undefined, false],
  ])('%s', (_cas, shell, trouve) => {
    vi.stubGlobal('Capacitor', shell);
    expect(detecterHoteMobile()).toBe(trouve ? plugin : null);
    expect(hotePresent()).toBe(trouve);
  });

  it('counts the desktop bridge alone as a host', () => {
    vi.stubGlobal('__MIRELO__', { core: { invoke: vi.fn() } });
    expect(hotePresent()).toBe(true);
  });
});

// Finding the native host that carries the page, if any: the desktop window
// (named commands with JSON arguments) or the mobile shell's plugin.

export interface HoteBureau {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

// Results of the mobile LAN operations carry the desktop command's JSON text.
export interface ReponseJsonMobile {
  json: string;
}

export interface ResultatOk {
  ok: boolean;
}

// The mobile shell's plugin; optional operations are checked before use.
export interface PluginMireloNative {
  saveFile(args: {
    filename: string;
    mimeType: string;
    base64: string;
    folder: string;
    openAfter: boolean;
  }): Promise<{ path: string }>;
  shareFile?(args: {
    filename: string;
    mimeType: string;
    base64: string;
    title: string;
    folder: string;
  }): Promise<unknown>;
  renderPdfPages?(args: { base64: string; maxWidth: number }): Promise<{ pages?: unknown }>;
  openWhatsApp(args: { url: string }): Promise<unknown>;
  startWifiServer(args: { port: number; snapshotJson: string }): Promise<ReponseJsonMobile>;
  stopWifiServer(args: Record<string, never>): Promise<ResultatOk>;
  wifiServerStatus(args: Record<string, never>): Promise<ReponseJsonMobile>;
  updateWifiSnapshot(args: { snapshotJson: string }): Promise<ReponseJsonMobile>;
  pullWifiMutations(args: { acquitter?: number }): Promise<ReponseJsonMobile>;
  revokeWifiSession(args: { token: string }): Promise<ResultatOk>;
}

// What the window, the test host or the mobile shell may put on the page.
interface PageAvecHotes {
  __MIRELO__?: { core?: { invoke?: unknown } };
  __MIRELO_INTERNE__?: { invoke?: unknown };
  Capacitor?: {
    isNativePlatform?: () => boolean;
    Plugins?: { MireloNative?: PluginMireloNative };
  };
}

const page = () => globalThis as PageAvecHotes;

export function detecterHote(): HoteBureau | null {
  const core = page().__MIRELO__?.core;
  if (core && typeof core.invoke === 'function') return core as HoteBureau;
  const interne = page().__MIRELO_INTERNE__;
  if (interne && typeof interne.invoke === 'function') {
    const invoke = interne.invoke as (cmd: string, args: unknown) => unknown;
    // Async so that a synchronous throw or a plain value still gives a promise.
    return { invoke: async (cmd, args) => invoke.call(interne, cmd, args) };
  }
  return null;
}

export function detecterHoteMobile(): PluginMireloNative | null {
  const capacitor = page().Capacitor;
  if (typeof capacitor?.isNativePlatform !== 'function' || !capacitor.isNativePlatform()) return null;
  return capacitor.Plugins?.MireloNative ?? null;
}

export function hotePresent(): boolean {
  return detecterHote() !== null || detecterHoteMobile() !== null;
}

// The host rejects with an Error holding its French text; other values are shown as they are.
export function texteErreur(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

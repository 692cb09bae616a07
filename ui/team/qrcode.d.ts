// The part of the qrcode package this feature uses (it ships no types).
declare module 'qrcode' {
  interface MatriceQr {
    size: number;
    get(ligne: number, colonne: number): number | boolean;
  }
  interface CodeQr {
    version: number;
    modules: MatriceQr;
  }
  interface OptionsQr {
    version?: number;
    errorCorrectionLevel?: 'L' | 'M' | 'Q' | 'H';
    maskPattern?: number;
  }
  export function create(segments: { data: Uint8Array; mode: 'byte' }[], options: OptionsQr): CodeQr;
}

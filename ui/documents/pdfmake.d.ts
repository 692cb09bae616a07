// The parts of the PDF engine's browser build that the application calls.
declare module 'pdfmake/build/pdfmake.min.js' {
  const pdfMake: {
    addVirtualFileSystem(vfs: Record<string, string>): void;
    setUrlAccessPolicy(politique: (url: string) => boolean): void;
    setProgressCallback(surProgression: ((part: number) => void) | undefined): void;
    createPdf(definition: Record<string, unknown>): { getBase64(): Promise<string> };
  };
  export default pdfMake;
}
declare module 'pdfmake/build/vfs_fonts.js' {
  const polices: Record<string, string>;
  export default polices;
}

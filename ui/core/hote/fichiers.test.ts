import { afterEach, describe, expect, it, vi } from 'vitest';
import { encoderBase64, enregistrerFichier, partagerFichier, rendrePagesPdfNatif } from './fichiers';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const bureau = (invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>) => {
  const espion = vi.fn(invoke);
  vi.stubGlobal('__MIRELO__', { core: { invoke: espion } });
  return espion;
};

const mobile = (operations: Record<string, unknown>) => {
  vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: { MireloNative: operations } });
};

describe('encoderBase64', () => {
  it.each(['', 'Échéance « août » — 12 500 FCFA', 'ñ 😀 €'])('encodes %j as UTF-8', (texte) => {
    expect(encoderBase64(texte)).toBe(Buffer.from(texte, 'utf8').toString('base64'));
  });

  it('encodes a byte array spanning several slices', () => {
    const octets = new Uint8Array(100_003 + 32_768);
    for (let i = 0; i < octets.length; i++) octets[i] = (i * 7919) % 256;
    expect(encoderBase64(octets)).toBe(Buffer.from(octets).toString('base64'));
  });
});

describe('enregistrerFichier', () => {
  it('saves through the desktop host under the application folder, then opens it apart', async () => {
    const invoke = bureau(async (cmd) => (cmd === 'enregistrer_fichier_local' ? '/home/a/Documents/MIRELO Cap Solveo/devis.pdf' : null));
    mobile({ saveFile: vi.fn() });
    expect(await enregistrerFichier('devis.pdf', 'application/pdf', 'QUJD', true)).toEqual({
      ok: true,
      chemin: '/home/a/Documents/MIRELO Cap Solveo/devis.pdf',
      message: 'Fichier enregistré dans : /home/a/Documents/MIRELO Cap Solveo/devis.pdf',
      ouvert: true,
    });
    expect(invoke.mock.calls).toEqual([
      [
        'enregistrer_fichier_local',
        { dossierApp: 'MIRELO Cap Solveo', nomFichier: 'devis.pdf', contenuBase64: 'QUJD', ouvrirApres: false },
      ],
      ['ouvrir_fichier_local', { dossierApp: 'MIRELO Cap Solveo', nomFichier: 'devis.pdf' }],
    ]);
  });

  it('says when no program could open the saved file', async () => {
    bureau(async (cmd) => {
      if (cmd === 'ouvrir_fichier_local') {
        throw new Error("Ouverture du fichier impossible : aucun programme n'est associé à ce type de fichier");
      }
      return '/home/a/Documents/MIRELO/devis.pdf';
    });
    expect(await enregistrerFichier('devis.pdf', 'application/pdf', 'QUJD', true)).toEqual({
      ok: true,
      chemin: '/home/a/Documents/MIRELO/devis.pdf',
      message:
        "Fichier enregistré dans : /home/a/Documents/MIRELO/devis.pdf. Ouverture du fichier impossible : aucun programme n'est associé à ce type de fichier.",
      ouvert: false,
    });
  });

  it.each([
    [new Error('Caractère base64 invalide'), 'Caractère base64 invalide'],
    ['Écriture fichier impossible : disque plein', 'Écriture fichier impossible : disque plein'],
  ])('reports a desktop failure (%s) without trying another way', async (erreur, texte) => {
    bureau(async () => {
      throw erreur;
    });
    const saveFile = vi.fn();
    mobile({ saveFile });
    expect(await enregistrerFichier('a.csv', 'text/csv', 'QQ==')).toEqual({
      ok: false,
      message: "Échec d'enregistrement Windows : " + texte,
    });
    expect(saveFile).not.toHaveBeenCalled();
  });

  it('saves through the mobile host', async () => {
    const saveFile = vi.fn(async () => ({ path: '/storage/Documents/MIRELO Cap Solveo/a.csv' }));
    mobile({ saveFile });
    expect(await enregistrerFichier('a.csv', 'text/csv', 'QQ==')).toEqual({
      ok: true,
      chemin: '/storage/Documents/MIRELO Cap Solveo/a.csv',
      message: 'Fichier enregistré dans : /storage/Documents/MIRELO Cap Solveo/a.csv',
    });
    expect(saveFile).toHaveBeenCalledWith({
      filename: 'a.csv',
      mimeType: 'text/csv',
      base64: 'QQ==',
      folder: 'MIRELO Cap Solveo',
      openAfter: false,
    });
  });

  it('reports a mobile failure', async () => {
    mobile({ saveFile: vi.fn(async () => Promise.reject(new Error('permission refusée'))) });
    expect(await enregistrerFichier('a.csv', 'text/csv', 'QQ==')).toEqual({
      ok: false,
      message: "Échec d'enregistrement Android : permission refusée",
    });
  });

  it('downloads in a plain browser and revokes the URL 1,500 ms later', async () => {
    vi.useFakeTimers();
    let blob: Blob | undefined;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      blob = b as Blob;
      return 'blob:mirelo/1';
    });
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clics: { download: string; href: string; attache: boolean }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clics.push({ download: this.download, href: this.href, attache: document.body.contains(this) });
    });

    const octets = new Uint8Array([0, 1, 127, 128, 255, 37, 80, 68, 70]);
    const resultat = await enregistrerFichier('fiche été.pdf', 'application/pdf', encoderBase64(octets));

    expect(resultat).toEqual({ ok: true, chemin: 'fiche été.pdf', message: 'Fichier « fiche été.pdf » téléchargé.' });
    expect(clics).toEqual([{ download: 'fiche été.pdf', href: 'blob:mirelo/1', attache: true }]);
    expect(document.querySelector('a')).toBeNull();
    expect(blob?.type).toBe('application/pdf');
    expect(new Uint8Array(await (blob as Blob).arrayBuffer())).toEqual(octets);

    vi.advanceTimersByTime(1499);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:mirelo/1');
  });

  it('reports content that is not Base64 as a failed download', async () => {
    const resultat = await enregistrerFichier('a.pdf', 'application/pdf', 'pas du base64 !');
    expect(resultat.ok).toBe(false);
    expect(resultat.message).toMatch(/^Échec du téléchargement : ./);
  });
});

describe('partagerFichier', () => {
  it('opens the mobile share sheet, titled by the file name by default', async () => {
    const shareFile = vi.fn(async () => undefined);
    mobile({ saveFile: vi.fn(), shareFile });
    expect(await partagerFichier('a.pdf', 'application/pdf', 'QQ==')).toEqual({
      ok: true,
      message: 'Fenêtre de partage Android ouverte.',
    });
    expect(shareFile).toHaveBeenCalledWith({
      filename: 'a.pdf',
      mimeType: 'application/pdf',
      base64: 'QQ==',
      title: 'a.pdf',
      folder: 'MIRELO Cap Solveo',
    });
    shareFile.mockRejectedValueOnce('annulé');
    expect(await partagerFichier('a.pdf', 'application/pdf', 'QQ==', 'Devis')).toEqual({
      ok: false,
      message: 'Partage Android impossible : annulé',
    });
    expect(shareFile).toHaveBeenLastCalledWith(expect.objectContaining({ title: 'Devis' }));
  });

  it('saves the file, not opened, when there is no share sheet', async () => {
    const invoke = bureau(async () => '/docs/MIRELO Cap Solveo/a.pdf');
    expect(await partagerFichier('a.pdf', 'application/pdf', 'QQ==')).toEqual({
      ok: true,
      message: 'Fichier prêt à partager : /docs/MIRELO Cap Solveo/a.pdf',
    });
    expect(invoke).toHaveBeenCalledWith('enregistrer_fichier_local', expect.objectContaining({ ouvrirApres: false }));

    invoke.mockRejectedValueOnce(new Error('Création dossier impossible : accès refusé'));
    expect(await partagerFichier('a.pdf', 'application/pdf', 'QQ==')).toEqual({
      ok: false,
      message: "Échec d'enregistrement Windows : Création dossier impossible : accès refusé",
    });
  });
});

describe('rendrePagesPdfNatif', () => {
  it('is unavailable without the mobile renderer', async () => {
    mobile({ saveFile: vi.fn() });
    expect(await rendrePagesPdfNatif('QQ==')).toEqual({
      ok: false,
      pages: [],
      message: 'Rendu PDF natif indisponible hors Android.',
    });
  });

  it('returns the pages drawn by the mobile shell', async () => {
    const renderPdfPages = vi.fn(async () => ({ pages: ['data:image/png;base64,AA=='] }));
    mobile({ renderPdfPages });
    expect(await rendrePagesPdfNatif('QQ==')).toEqual({ ok: true, pages: ['data:image/png;base64,AA=='] });
    expect(renderPdfPages).toHaveBeenCalledWith({ base64: 'QQ==', maxWidth: 1200 });

    renderPdfPages.mockResolvedValueOnce({ pages: [] });
    expect((await rendrePagesPdfNatif('QQ==', 600)).ok).toBe(false);

    renderPdfPages.mockRejectedValueOnce(new Error('PDF illisible'));
    expect(await rendrePagesPdfNatif('QQ==')).toEqual({
      ok: false,
      pages: [],
      message: 'Échec rendu PDF natif : PDF illisible',
    });
  });
});

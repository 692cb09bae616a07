// Printing in the window: the page tells the window the orientation of what it is about to
// print, so that the print dialog opens on A4 in that orientation (the web view does not take
// it from the document's @page rule). In a browser there is nobody to tell: the rule asks.

type GestionnaireMessages = { postMessage(valeur: string): Promise<unknown> };

/**
 * Announces the orientation of the next print and resolves once the window has noted it, so
 * that the print request cannot overtake it; resolves at once outside the window, and never rejects.
 */
export async function annoncerImpression(orientation: 'portrait' | 'landscape'): Promise<void> {
  try {
    const gestionnaires = (window as { webkit?: { messageHandlers?: Record<string, GestionnaireMessages | undefined> } })
      .webkit?.messageHandlers;
    await gestionnaires?.mireloImpression?.postMessage(orientation);
  } catch {
    // Printing goes on; the dialog then starts from its own defaults.
  }
}

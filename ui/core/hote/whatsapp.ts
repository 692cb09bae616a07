// Opening a WhatsApp conversation with a prepared message.
import { reglages } from '../reglages';
import { detecterHote, detecterHoteMobile } from './detection';

export interface ResultatWhatsApp {
  ok: true;
  lien: string;
  message: string;
}

/**
 * The click-to-chat link: to that number when it holds digits, else to nobody, so the user picks the
 * contact in WhatsApp. Never to a default number: record summaries and invitations must not reach
 * anyone the user did not choose. The maker is reached by passing `reglages.numeroContactWhatsApp`.
 */
export function lienWhatsApp(message: string, telephone = ''): string {
  return reglages.baseLienWhatsApp + telephone.replace(/\D/g, '') + '?text=' + encodeURIComponent(message);
}

// Each way that fails hands over to the next one: the browser's new tab always remains.
export async function ouvrirWhatsApp(message: string, telephone = ''): Promise<ResultatWhatsApp> {
  const lien = lienWhatsApp(message, telephone);
  const resultat: ResultatWhatsApp = {
    ok: true,
    lien,
    message: "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.",
  };
  const hote = detecterHote();
  if (hote) {
    try {
      await hote.invoke('ouvrir_url_externe', { url: lien });
      return resultat;
    } catch {
      // fall through to the next way
    }
  }
  const mobile = detecterHoteMobile();
  if (mobile) {
    try {
      await mobile.openWhatsApp({ url: lien });
      return resultat;
    } catch {
      // fall through to the browser
    }
  }
  window.open(lien, '_blank', 'noopener,noreferrer');
  return resultat;
}

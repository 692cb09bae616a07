// Opening a WhatsApp conversation with a prepared message.
import { reglages } from '../reglages';
import { detecterHote, detecterHoteMobile } from './detection';

export interface ResultatWhatsApp {
  ok: true;
  lien: string;
  message: string;
}

export function lienWhatsApp(message: string, telephone: string = reglages.numeroContactWhatsApp): string {
  const chiffres = telephone.replace(/\D/g, '') || reglages.numeroContactWhatsApp.replace(/\D/g, '');
  return reglages.baseLienWhatsApp + chiffres + '?text=' + encodeURIComponent(message);
}

// Each way that fails hands over to the next one: the browser's new tab always remains.
export async function ouvrirWhatsApp(
  message: string,
  telephone: string = reglages.numeroContactWhatsApp,
): Promise<ResultatWhatsApp> {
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

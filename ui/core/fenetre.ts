// The window as the layout sees it: width band and phone flag, kept up to date, and the on-screen keyboard class.
import { useEffect, useState } from 'preact/hooks';
import { clavierVirtuelOuvert, estDispositionTelephone } from './disposition';

export interface Fenetre {
  largeur: number;
  telephone: boolean;
}

const pointeurGrossier = () => typeof matchMedia === 'function' && matchMedia('(pointer: coarse)').matches;

function mesurerFenetre(): Fenetre {
  const largeur = window.innerWidth > 0 ? window.innerWidth : 1024;
  return {
    largeur,
    telephone: estDispositionTelephone({
      largeur: window.innerWidth,
      hauteur: window.innerHeight,
      pointeurGrossier: pointeurGrossier(),
    }),
  };
}

export function useFenetre(): Fenetre {
  const [fenetre, setFenetre] = useState(mesurerFenetre);
  useEffect(() => {
    const maj = () =>
      setFenetre((avant) => {
        const apres = mesurerFenetre();
        return apres.largeur === avant.largeur && apres.telephone === avant.telephone ? avant : apres;
      });
    window.addEventListener('resize', maj);
    window.addEventListener('orientationchange', maj);
    return () => {
      window.removeEventListener('resize', maj);
      window.removeEventListener('orientationchange', maj);
    };
  }, []);
  return fenetre;
}

/** Keeps "mirelo-kb-open" on the root element while the on-screen keyboard is taken as open. */
export function useClavierVirtuel(): void {
  useEffect(() => {
    const racine = document.documentElement;
    const evaluer = () => {
      const actif = document.activeElement;
      const ouvert = clavierVirtuelOuvert({
        largeur: window.innerWidth,
        hauteurVisible: window.visualViewport?.height,
        hauteurFenetre: window.innerHeight,
        elementFocus: actif && actif !== document.body ? { tag: actif.tagName, type: actif.getAttribute('type') } : null,
      });
      racine.classList.toggle('mirelo-kb-open', ouvert);
    };
    let minuterie: ReturnType<typeof setTimeout> | undefined;
    // The focus may move straight to another field: decide once it has landed.
    const apresSortie = () => {
      clearTimeout(minuterie);
      minuterie = setTimeout(evaluer, 40);
    };
    document.addEventListener('focusin', evaluer);
    document.addEventListener('focusout', apresSortie);
    window.addEventListener('resize', evaluer);
    window.visualViewport?.addEventListener('resize', evaluer);
    return () => {
      clearTimeout(minuterie);
      document.removeEventListener('focusin', evaluer);
      document.removeEventListener('focusout', apresSortie);
      window.removeEventListener('resize', evaluer);
      window.visualViewport?.removeEventListener('resize', evaluer);
      racine.classList.remove('mirelo-kb-open');
    };
  }, []);
}

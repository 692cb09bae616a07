// A screen whose script loads on its first use (its own chunk): the first paint then runs only the
// script of the screen it shows. Once loaded, the screen renders at once on every later visit.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';

export function differe<P extends object>(charger: () => Promise<ComponentType<P>>): ComponentType<P> {
  let composant: ComponentType<P> | null = null;
  let enCours: Promise<ComponentType<P>> | null = null;
  const charge = () => {
    enCours ??= charger().then(
      (c) => (composant = c),
      (e) => {
        enCours = null; // a later visit tries again
        throw e;
      },
    );
    return enCours;
  };
  return function Differe(props: P) {
    const [Ecran, setEcran] = useState<ComponentType<P> | null>(() => composant);
    useEffect(() => {
      if (Ecran) return undefined;
      let actif = true;
      charge().then(
        (c) => actif && setEcran(() => c),
        (e) => console.error("Chargement de l'écran impossible", e),
      );
      return () => {
        actif = false;
      };
    }, []);
    return Ecran ? <Ecran {...props} /> : <p role="status" aria-busy="true" />;
  };
}

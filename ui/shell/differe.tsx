// A screen whose script loads on its first use (its own chunk): the first paint then runs only the
// script of the screen it shows. Once loaded, the screen renders at once on every later visit.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';

export const MESSAGE_CHARGEMENT_IMPOSSIBLE = "Chargement de l'écran impossible. Vérifiez la connexion puis réessayez.";

export function differe<P extends object>(charger: () => Promise<ComponentType<P>>): ComponentType<P> {
  let composant: ComponentType<P> | null = null;
  let enCours: Promise<ComponentType<P>> | null = null;
  const charge = () => {
    enCours ??= charger().then(
      (c) => (composant = c),
      (e) => {
        enCours = null; // the next attempt loads it again
        throw e;
      },
    );
    return enCours;
  };
  return function Differe(props: P) {
    const [Ecran, setEcran] = useState<ComponentType<P> | null>(() => composant);
    // A collaborator's browser fetches the chunk over the network, which may be cut.
    const [echec, setEchec] = useState(false);
    const [essai, setEssai] = useState(0);
    useEffect(() => {
      if (Ecran) return undefined;
      let actif = true;
      charge().then(
        (c) => actif && setEcran(() => c),
        (e) => {
          console.error("Chargement de l'écran impossible", e);
          if (actif) setEchec(true);
        },
      );
      return () => {
        actif = false;
      };
    }, [essai]);
    if (Ecran) return <Ecran {...props} />;
    if (!echec) return <p role="status" aria-busy="true" />;
    return (
      <div class="mirelo-info mirelo-info-erreur" role="alert">
        <p>{MESSAGE_CHARGEMENT_IMPOSSIBLE}</p>
        <button
          type="button"
          class="mirelo-bouton"
          onClick={() => {
            setEchec(false);
            setEssai((n) => n + 1);
          }}
        >
          Réessayer
        </button>
      </div>
    );
  };
}

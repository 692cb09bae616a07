// Display of forms (input height, label gap) with a live preview, and the example data buttons.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { effacerExemples, genererExemples } from '../core/fiches';
import {
  BORNES_ESPACEMENT_LIBELLE,
  BORNES_HAUTEUR_CHAMP,
  type PreferencesAffichage,
  preferencesParDefaut,
} from '../core/preferences';
import type { MessageParametres } from './EcranParametres';

export interface ProprietesCarteAffichage {
  acteur: string;
  telephone: boolean;
  preferences: PreferencesAffichage;
  onPreferences: (preferences: PreferencesAffichage) => void;
  onExemplesModifies: () => void;
  onMessage: (message: MessageParametres) => void;
  /** The encrypted backup's controls, shown before the example buttons. */
  sauvegarde?: ComponentChildren;
}

const texteErreur = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function CarteAffichage(p: ProprietesCarteAffichage) {
  const [occupe, setOccupe] = useState(false);
  const prefs = p.preferences;
  const unite = p.telephone ? 'dp' : 'px';

  // A slider changes one value; whether the user customised them stays as stored.
  const curseur = (
    champ: 'hauteurChampPx' | 'espacementLibellePx',
    id: string,
    libelle: string,
    bornes: { min: number; max: number },
  ) => (
    <div class="mirelo-parametres-curseur">
      <label for={id}>{`${libelle} (${prefs[champ]} ${unite})`}</label>
      <input
        id={id}
        type="range"
        min={bornes.min}
        max={bornes.max}
        step={1}
        value={prefs[champ]}
        data-testid={id}
        onInput={(e) => p.onPreferences({ ...prefs, [champ]: Number(e.currentTarget.value) })}
      />
    </div>
  );

  // Neither run is one transaction: after a failure part of the examples may be written or erased,
  // so the counters are refreshed either way.
  async function exemples(generer: boolean) {
    setOccupe(true);
    try {
      if (generer) p.onMessage({ texte: `${await genererExemples(p.acteur)} exemples créés.` });
      else p.onMessage({ texte: `${await effacerExemples(p.acteur)} exemples supprimés (vos fiches réelles sont préservées).` });
    } catch (e) {
      const action = generer ? 'Génération' : 'Effacement';
      p.onMessage({ texte: `${action} des exemples impossible : ${texteErreur(e)}`, erreur: true });
    } finally {
      setOccupe(false);
      p.onExemplesModifies();
    }
  }

  return (
    <section id="param-affichage" class="mirelo-carte mirelo-parametres-carte" aria-labelledby="titre-param-affichage">
      <h2 id="titre-param-affichage">Affichage des formulaires, sauvegardes chiffrées et exemples</h2>
      <div class="mirelo-parametres-grille">
        {curseur('hauteurChampPx', 'slider-hauteur-champs', 'Hauteur', BORNES_HAUTEUR_CHAMP)}
        {curseur('espacementLibellePx', 'slider-espacement-libelle', 'Écart libellé', BORNES_ESPACEMENT_LIBELLE)}
      </div>
      <div
        class="mirelo-parametres-apercu-form"
        data-testid="apercu-reglages-form"
        style={{
          '--mirelo-field-height': `${prefs.hauteurChampPx}px`,
          '--mirelo-label-gap': `${prefs.espacementLibellePx}px`,
        }}
      >
        <p>Aperçu immédiat (mémorisé pour votre compte)</p>
        <div class="mirelo-formulaire-champ">
          <div class="mirelo-formulaire-libelle">
            <label for="param-apercu-exemple">Exemple de libellé</label>
          </div>
          <div class="mirelo-formulaire-controle">
            <input
              id="param-apercu-exemple"
              type="text"
              readOnly
              value={
                p.telephone
                  ? 'Saisie 40 dp / 2 dp — compacte et confortable'
                  : 'Saisie confortable 16 px — hauteur et espacement appliqués'
              }
            />
          </div>
        </div>
      </div>
      <div class="mirelo-parametres-actions">
        <button
          type="button"
          class="mirelo-bouton"
          data-testid="btn-reset-reglages-form"
          onClick={() => p.onPreferences(preferencesParDefaut(p.telephone))}
        >
          {p.telephone ? 'Rétablir par défaut (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
        </button>
      </div>
      {p.sauvegarde}
      <div class="mirelo-parametres-actions">
        <button
          type="button"
          class="mirelo-bouton"
          data-testid="btn-generer-exemples"
          disabled={occupe}
          onClick={() => exemples(true)}
        >
          Générer des exemples
        </button>
        <button
          type="button"
          class="mirelo-bouton mirelo-bouton-danger"
          data-testid="btn-effacer-exemples"
          disabled={occupe}
          onClick={() => exemples(false)}
        >
          Effacer les exemples
        </button>
      </div>
    </section>
  );
}

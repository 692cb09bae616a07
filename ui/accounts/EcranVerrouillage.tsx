// PIN lock screen of the owner's device: any active account unlocks with its own PIN.
import '../core/formulaire.css';
import './comptes.css';
import { useEffect, useRef, useState } from 'preact/hooks';
import { identiteApplication } from '../core/identite';
import { Champ } from '../core/Champ';
import { type Compte, chiffresPin, estActif, verifierDeverrouillage } from './comptes';

export interface PropsEcranVerrouillage {
  comptes: readonly Compte[];
  raisonVerrouillage: string;
  onConnecte: (compte: Compte) => void;
}

function etatPin(longueur: number, verification: boolean): string {
  if (verification) return 'Vérification sécurisée…';
  if (longueur === 0) return 'Saisissez vos 6 chiffres';
  if (longueur < 6) return `${longueur} / 6 chiffres saisis`;
  return 'PIN complet — prêt à déverrouiller';
}

export function EcranVerrouillage({ comptes, raisonVerrouillage, onConnecte }: PropsEcranVerrouillage) {
  const actifs = comptes.filter(estActif);
  const [identifiant, setIdentifiant] = useState(() => (actifs[0] ?? comptes[0])?.identifiant ?? '');
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState<string | null>(null);
  const [verification, setVerification] = useState(false);
  const champPin = useRef<HTMLInputElement>(null);

  // The account is filled in already: the PIN is what the user types first.
  useEffect(() => champPin.current?.focus(), []);

  const changerIdentifiant = (valeur: string) => {
    setIdentifiant(valeur);
    setErreur(null);
  };

  async function soumettre(e: Event) {
    e.preventDefault();
    if (verification) return; // one derivation at a time
    setVerification(true);
    const resultat = await verifierDeverrouillage(comptes, identifiant, pin);
    if (resultat.ok) {
      onConnecte(resultat.compte);
      return;
    }
    setVerification(false);
    setErreur(resultat.message);
    if (resultat.viderPin) {
      setPin('');
      champPin.current?.focus();
    }
  }

  return (
    <section
      class="mirelo-carte mirelo-formulaire mirelo-acces"
      data-testid="ecran-verrouillage"
      aria-labelledby="titre-verrouillage"
    >
      <h1 id="titre-verrouillage">{identiteApplication.nom}</h1>
      <p class="mirelo-acces-sous-titre" data-testid="raison-verrouillage">
        {raisonVerrouillage || 'Session verrouillée — Déverrouillage local par PIN'}
      </p>
      <form noValidate onSubmit={soumettre}>
        <Champ id="verrou-compte" libelle="Compte *">
          {actifs.length >= 2 ? (
            <select id="verrou-compte" value={identifiant} onChange={(e) => changerIdentifiant(e.currentTarget.value)}>
              {actifs.map((c) => (
                <option key={c.id} value={c.identifiant}>
                  {`${c.nom_complet} (${c.identifiant})`}
                </option>
              ))}
            </select>
          ) : (
            <input
              id="verrou-compte"
              type="text"
              autoComplete="username"
              aria-required="true"
              value={identifiant}
              onInput={(e) => changerIdentifiant(e.currentTarget.value)}
            />
          )}
        </Champ>
        <Champ id="verrou-pin" libelle="Code PIN (6 chiffres) *">
          <input
            ref={champPin}
            id="verrou-pin"
            type="password"
            inputMode="numeric"
            autoComplete="off"
            maxLength={6}
            placeholder="••••••"
            aria-required="true"
            aria-describedby="verrou-pin-etat"
            value={pin}
            onInput={(e) => {
              const chiffres = chiffresPin(e.currentTarget.value);
              e.currentTarget.value = chiffres; // a dropped letter leaves the state as it was
              setPin(chiffres);
              setErreur(null);
            }}
          />
        </Champ>
        <div class="mirelo-acces-points" aria-hidden="true" data-testid="points-pin">
          {[0, 1, 2, 3, 4, 5].map((i) => (
            <span key={i} class={i < pin.length ? 'mirelo-acces-point mirelo-acces-point-plein' : 'mirelo-acces-point'} />
          ))}
        </div>
        <p id="verrou-pin-etat" class="mirelo-acces-etat" role="status" data-testid="etat-pin">
          {etatPin(pin.length, verification)}
        </p>
        {erreur && (
          <p class="mirelo-info mirelo-info-erreur" role="alert" data-testid="message-verrouillage">
            {erreur}
          </p>
        )}
        <div class="mirelo-formulaire-actions">
          <button
            type="submit"
            class="mirelo-bouton mirelo-bouton-principal"
            disabled={verification}
            data-testid="bouton-deverrouiller"
          >
            {verification ? 'Vérification...' : "Déverrouiller l'application"}
          </button>
        </div>
      </form>
    </section>
  );
}

// First set-up of the owner's device: one form in two steps that creates the owner account and the
// organisation identity. The fields other than the PIN are kept as a draft between visits.
import '../core/formulaire.css';
import './comptes.css';
import { Fragment } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { Champ } from '../core/Champ';
import { identiteApplication } from '../core/identite';
import { stockageLocal } from '../core/theme';
import { libellePays, PAYS, type StructureOrganisation } from '../documents';
import {
  type BrouillonAssistant,
  effacerBrouillon,
  ecrireBrouillon,
  lireBrouillon,
  structureDuBrouillon,
  verifierAssistant,
} from './assistant';
import { chiffresPin } from './comptes';

export interface PropsAssistantInitialisation {
  /** Creates the owner; a failure keeps the screen and its draft and shows the message. */
  onTerminer: (
    identifiant: string,
    pin: string,
    structure: StructureOrganisation,
  ) => Promise<{ ok: true } | { ok: false; message: string }>;
}

export function AssistantInitialisation({ onTerminer }: PropsAssistantInitialisation) {
  const [brouillon, setBrouillon] = useState<BrouillonAssistant>(() => lireBrouillon(stockageLocal()));
  const [pin, setPin] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [erreur, setErreur] = useState<string | null>(null);
  const [creation, setCreation] = useState(false);
  const formulaire = useRef<HTMLFormElement>(null);
  const etapeAffichee = useRef(brouillon.etape);

  // A change of step replaces the fields: the focus goes to the new step's first field, never to
  // the button that took the place of the one just pressed (Enter there would undo the step).
  useEffect(() => {
    if (etapeAffichee.current === brouillon.etape) return;
    etapeAffichee.current = brouillon.etape;
    formulaire.current?.querySelector<HTMLElement>('input, select')?.focus();
  }, [brouillon.etape]);

  // Written on every change, from the handlers: never again once the account exists.
  const modifier = (champs: Partial<BrouillonAssistant>) => {
    const suivant = { ...brouillon, ...champs };
    setBrouillon(suivant);
    ecrireBrouillon(stockageLocal(), suivant);
  };
  // Digits only, at most six; a dropped letter leaves the state as it was.
  const pinSaisi = (modifier: (chiffres: string) => void) => ({
    type: 'password' as const,
    inputMode: 'numeric' as const,
    autoComplete: 'new-password',
    maxLength: 6,
    'aria-required': 'true' as const,
    'aria-describedby': 'assistant-pin-avertissement',
    onInput: (e: { currentTarget: HTMLInputElement }) => {
      const chiffres = chiffresPin(e.currentTarget.value);
      e.currentTarget.value = chiffres;
      modifier(chiffres);
    },
  });
  const texte = (champ: keyof Omit<BrouillonAssistant, 'etape'>) => ({
    id: `assistant-${champ}`,
    type: 'text' as const,
    value: brouillon[champ],
    onInput: (e: { currentTarget: HTMLInputElement }) => modifier({ [champ]: e.currentTarget.value }),
  });

  async function soumettre(e: Event) {
    e.preventDefault();
    if (creation) return;
    const refus = verifierAssistant(brouillon.identifiant, pin, confirmation);
    if (refus) {
      setErreur(refus);
      if (brouillon.etape !== 1) modifier({ etape: 1 }); // the checked fields are all on step 1
      return;
    }
    setErreur(null);
    setCreation(true);
    const resultat = await onTerminer(brouillon.identifiant.trim(), pin, structureDuBrouillon(brouillon)).catch(
      (err: unknown) => ({ ok: false as const, message: err instanceof Error ? err.message : String(err) }),
    );
    if (resultat.ok) {
      effacerBrouillon(stockageLocal());
      return;
    }
    setCreation(false);
    setErreur(resultat.message);
  }

  return (
    <section
      class="mirelo-carte mirelo-formulaire mirelo-acces"
      data-testid="ecran-assistant"
      aria-labelledby="titre-assistant"
    >
      <h1 id="titre-assistant">{identiteApplication.nom}</h1>
      <p class="mirelo-acces-sous-titre">Initialisation de l'appareil maître</p>
      <p class="mirelo-acces-etape">Étape {brouillon.etape} / 2</p>
      <form ref={formulaire} noValidate onSubmit={soumettre}>
        {/* Keyed: unkeyed steps would reuse step 1's inputs (the PIN's maxLength then blocks the city). */}
        {brouillon.etape === 1 ? (
          <Fragment key="etape-1">
            <Champ id="assistant-identifiant" libelle="Identifiant du Propriétaire *">
              <input {...texte('identifiant')} autoComplete="username" aria-required="true" />
            </Champ>
            <Champ id="assistant-pin" libelle="Code PIN personnel (6 chiffres) *">
              <input id="assistant-pin" value={pin} {...pinSaisi(setPin)} />
            </Champ>
            <Champ id="assistant-pin-confirmation" libelle="Confirmer le code PIN *">
              <input
                id="assistant-pin-confirmation"
                data-testid="assistant-pin-confirmation"
                value={confirmation}
                {...pinSaisi(setConfirmation)}
              />
            </Champ>
            <p id="assistant-pin-avertissement" class="mirelo-acces-avertissement">
              Notez ce PIN en lieu sûr : un PIN oublié ne peut pas être récupéré, et vos données resteraient
              verrouillées.
            </p>
            <Champ id="assistant-pays" libelle="Pays et devise (CFA / RDC hors ligne) *">
              <select
                id="assistant-pays"
                value={brouillon.paysCode}
                onChange={(e) => modifier({ paysCode: e.currentTarget.value })}
              >
                {PAYS.map((p) => (
                  <option key={p.code} value={p.code}>
                    {libellePays(p)}
                  </option>
                ))}
              </select>
            </Champ>
          </Fragment>
        ) : (
          <Fragment key="etape-2">
            <Champ id="assistant-nomOrganisme" libelle="Nom de votre structure">
              <input {...texte('nomOrganisme')} />
            </Champ>
            <Champ id="assistant-villeSignature" libelle="Ville de signature">
              <input {...texte('villeSignature')} />
            </Champ>
            <Champ id="assistant-signataireNom" libelle="Nom complet du signataire">
              <input {...texte('signataireNom')} />
            </Champ>
            <Champ id="assistant-signataireFonction" libelle="Fonction du signataire">
              <input {...texte('signataireFonction')} />
            </Champ>
          </Fragment>
        )}
        {erreur && (
          <p class="mirelo-info mirelo-info-erreur" role="alert" data-testid="message-assistant">
            {erreur}
          </p>
        )}
        <div class="mirelo-formulaire-actions">
          {brouillon.etape === 1 ? (
            <button key="suivant" type="button" class="mirelo-bouton" onClick={() => modifier({ etape: 2 })}>
              Configurer ma structure
            </button>
          ) : (
            <button key="precedent" type="button" class="mirelo-bouton" onClick={() => modifier({ etape: 1 })}>
              Précédent
            </button>
          )}
          <button type="submit" class="mirelo-bouton mirelo-bouton-principal" disabled={creation} aria-busy={creation}>
            Créer le compte et démarrer
          </button>
        </div>
      </form>
    </section>
  );
}

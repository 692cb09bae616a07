// The collaborator's join screen: an invitation code, then the login (with the first-access
// personalisation), or a direct login.
import '../core/formulaire.css';
import { useState } from 'preact/hooks';
import { Champ } from '../core/Champ';
import { identiteApplication } from '../core/identite';
import { connecterCollaborateur, libelleAppareil, lireSelCollaborateur, type ReponseWifi, rejoindreEquipe } from './client';

export interface PropsEcranRejoindreEquipe {
  nomStructure: string;
  inviteParam: string;
  messageInitial: string;
  onConnecte: (reponse: ReponseWifi) => void;
}

const chiffres6 = (t: string) => t.replace(/\D/g, '').slice(0, 6);
const sixChiffres = (t: string) => /^\d{6}$/.test(t);
const appareil = () => libelleAppareil(globalThis.navigator?.userAgent ?? '');

export function EcranRejoindreEquipe(p: PropsEcranRejoindreEquipe) {
  const [onglet, setOnglet] = useState<'invite' | 'connexion'>('invite');
  const [code, setCode] = useState(() => chiffres6(p.inviteParam));
  const [codeValide, setCodeValide] = useState('');
  const [identifiant, setIdentifiant] = useState('');
  const [nom, setNom] = useState('');
  const [sel, setSel] = useState('');
  const [aMotDePasse, setAMotDePasse] = useState(true);
  const [premierAcces, setPremierAcces] = useState(false);
  const [mdp, setMdp] = useState('');
  const [pin, setPin] = useState('');
  const [nouveauMdp, setNouveauMdp] = useState('');
  const [confirmMdp, setConfirmMdp] = useState('');
  const [nouveauPin, setNouveauPin] = useState('');
  const [confirmPin, setConfirmPin] = useState('');
  const [info, setInfo] = useState(p.messageInitial);
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);

  function connexionDirecte() {
    setOnglet('connexion');
    setSel('');
    setCodeValide('');
    setPremierAcces(false);
    setAMotDePasse(true);
    setErreur('');
  }

  async function verifierCode(e: Event) {
    e.preventDefault();
    setErreur('');
    if (!sixChiffres(code)) return setErreur("Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.");
    setOccupe(true);
    try {
      const r = await rejoindreEquipe(code, appareil());
      if (!r.ok || !r.identifiant || !r.sel_hex) {
        setErreur(r.erreur || "Code d'invitation refusé par l'appareil maître.");
        return;
      }
      const nomAffiche = String(r.nom_complet || r.identifiant);
      setIdentifiant(String(r.identifiant));
      setNom(nomAffiche);
      setSel(String(r.sel_hex));
      setAMotDePasse(r.a_mot_de_passe === true);
      setPremierAcces(r.premier_acces === true);
      setCodeValide(code);
      setInfo(
        r.premier_acces === true
          ? `Invitation validée pour ${nomAffiche}. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
          : `Invitation validée pour ${nomAffiche}. Saisissez vos identifiants.`,
      );
      setOnglet('connexion');
    } catch {
      setErreur("Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.");
    } finally {
      setOccupe(false);
    }
  }

  async function seConnecter(e: Event) {
    e.preventDefault();
    setErreur('');
    const id = identifiant.trim().toLowerCase();
    if (!id) return setErreur('Saisissez votre identifiant collaborateur.');
    if (!sixChiffres(pin)) return setErreur('Saisissez votre code PIN à 6 chiffres.');
    setOccupe(true);
    try {
      let selConnu = sel;
      let avecMdp = aMotDePasse;
      let premier = premierAcces;
      if (!selConnu) {
        const r = await lireSelCollaborateur(id);
        if (!r.ok || !r.sel_hex) return setErreur(r.erreur || "Compte collaborateur introuvable sur l'appareil maître.");
        selConnu = String(r.sel_hex);
        avecMdp = r.a_mot_de_passe === true;
        premier = r.premier_acces === true;
        setSel(selConnu);
        setAMotDePasse(avecMdp);
        setPremierAcces(premier);
        if (premier && (!nouveauMdp || !nouveauPin)) {
          return setErreur(
            'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.',
          );
        }
      }
      if (avecMdp && !mdp) return setErreur('Saisissez votre mot de passe.');
      if (premier) {
        if (nouveauMdp.length < 6) return setErreur('Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.');
        if (nouveauMdp !== confirmMdp) return setErreur('La confirmation du nouveau mot de passe ne correspond pas.');
        if (avecMdp && nouveauMdp === mdp) return setErreur('Choisissez un mot de passe différent du mot de passe initial.');
        if (!sixChiffres(nouveauPin)) return setErreur('Votre nouveau PIN personnel doit comporter exactement 6 chiffres.');
        if (nouveauPin !== confirmPin) return setErreur('La confirmation du nouveau PIN ne correspond pas.');
        if (nouveauPin === pin) return setErreur('Choisissez un PIN personnel différent du PIN initial.');
      }
      let r: ReponseWifi;
      try {
        r = await connecterCollaborateur({
          identifiant: id,
          sel: selConnu,
          pin,
          motDePasse: avecMdp ? mdp : '',
          codeInvite: codeValide,
          nouveauPin: premier ? nouveauPin : '',
          nouveauMotDePasse: premier ? nouveauMdp : '',
          deviceLabel: appareil(),
        });
      } catch {
        return setErreur("Erreur de communication avec l'appareil maître sur le Wi-Fi local.");
      }
      if (!r.ok || !r.token || !r.compte) return setErreur(r.erreur || "Connexion refusée par l'appareil maître.");
      p.onConnecte(r);
    } finally {
      setOccupe(false);
    }
  }

  const champPin = (id: string, testId: string, libelle: string, valeur: string, fixer: (v: string) => void) => (
    <Champ id={id} libelle={libelle}>
      <input
        id={id}
        data-testid={testId}
        type="password"
        inputMode="numeric"
        autoComplete="off"
        maxLength={6}
        placeholder="••••••"
        value={valeur}
        onInput={(e) => fixer(chiffres6(e.currentTarget.value))}
      />
    </Champ>
  );

  return (
    <section class="mirelo-carte mirelo-formulaire mirelo-acces" data-testid="ecran-rejoindre-equipe" aria-labelledby="titre-rejoindre">
      <img src="./medias/logos/logo-cap-solveo-hdr.svg" alt="" width={48} height={48} />
      <h1 id="titre-rejoindre">{onglet === 'invite' ? "Rejoindre l'équipe" : 'Connexion collaborateur'}</h1>
      <p>
        {identiteApplication.nom} · {p.nomStructure || "Réseau Wi-Fi local de l'équipe"}
      </p>
      <div class="mirelo-actions" role="group">
        <button
          type="button"
          class={onglet === 'invite' ? 'mirelo-bouton mirelo-bouton-principal' : 'mirelo-bouton'}
          data-testid="onglet-rejoindre-invite"
          aria-pressed={onglet === 'invite'}
          onClick={() => setOnglet('invite')}
        >
          Code d'invitation (15 min)
        </button>
        <button
          type="button"
          class={onglet === 'connexion' ? 'mirelo-bouton mirelo-bouton-principal' : 'mirelo-bouton'}
          data-testid="onglet-connexion-directe"
          aria-pressed={onglet === 'connexion'}
          onClick={connexionDirecte}
        >
          Connexion directe
        </button>
      </div>
      <p class="mirelo-info" data-testid="info-rejoindre" role="status">
        {info}
      </p>
      <p class="mirelo-info mirelo-info-erreur" data-testid="erreur-rejoindre" role="alert">
        {erreur}
      </p>
      {onglet === 'invite' ? (
        // Keys: without them the code field's input would be reused as the identifiant field and
        // keep its length limit (0 once the prop is gone), so nothing typed there would show.
        <form key="code" data-testid="form-rejoindre-code" onSubmit={verifierCode} noValidate>
          <p>
            Saisissez le code d'invitation à 6 chiffres (valable 15 minutes) communiqué par le Propriétaire de l'appareil
            maître.
          </p>
          <Champ id="wifi-code" libelle="Code d'invitation à 6 chiffres *">
            <input
              id="wifi-code"
              data-testid="wifi-input-code"
              inputMode="numeric"
              autoComplete="off"
              maxLength={6}
              placeholder="000000"
              value={code}
              onInput={(e) => setCode(chiffres6(e.currentTarget.value))}
            />
          </Champ>
          <button type="submit" class="mirelo-bouton mirelo-bouton-principal" data-testid="btn-verifier-invitation-wifi" disabled={occupe}>
            {occupe ? 'Vérification en cours...' : "Valider le code d'invitation"}
          </button>
        </form>
      ) : (
        <form key="connexion" data-testid="form-connexion-collaborateur" onSubmit={seConnecter} noValidate>
          {nom && <p>Collaborateur : {nom}</p>}
          <Champ id="wifi-identifiant" libelle="Identifiant collaborateur *">
            <input
              id="wifi-identifiant"
              data-testid="wifi-login-identifiant"
              autoComplete="username"
              readOnly={codeValide !== ''}
              value={identifiant}
              onInput={(e) => {
                setIdentifiant(e.currentTarget.value);
                if (!codeValide) setSel('');
              }}
            />
          </Champ>
          {aMotDePasse && (
            <Champ
              id="wifi-mdp"
              libelle={premierAcces ? 'Mot de passe initial (remis par le Propriétaire) *' : 'Mot de passe personnel *'}
            >
              <input
                id="wifi-mdp"
                data-testid="wifi-login-mdp"
                type="password"
                autoComplete="current-password"
                value={mdp}
                onInput={(e) => setMdp(e.currentTarget.value)}
              />
            </Champ>
          )}
          {champPin(
            'wifi-pin',
            'wifi-login-pin',
            premierAcces ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *',
            pin,
            setPin,
          )}
          {premierAcces && (
            <fieldset data-testid="bloc-personnalisation-premier-acces">
              <legend>Premier accès — Personnalisation obligatoire</legend>
              <Champ id="wifi-new-mdp" libelle="Nouveau mot de passe personnel (6+ car.) *">
                <input
                  id="wifi-new-mdp"
                  data-testid="wifi-new-mdp"
                  type="password"
                  autoComplete="new-password"
                  value={nouveauMdp}
                  onInput={(e) => setNouveauMdp(e.currentTarget.value)}
                />
              </Champ>
              <Champ id="wifi-new-mdp-confirm" libelle="Confirmer le nouveau mot de passe *">
                <input
                  id="wifi-new-mdp-confirm"
                  data-testid="wifi-new-mdp-confirm"
                  type="password"
                  autoComplete="new-password"
                  value={confirmMdp}
                  onInput={(e) => setConfirmMdp(e.currentTarget.value)}
                />
              </Champ>
              {champPin('wifi-new-pin', 'wifi-new-pin', 'Nouveau PIN (6 chiffres) *', nouveauPin, setNouveauPin)}
              {champPin('wifi-new-pin-confirm', 'wifi-new-pin-confirm', 'Confirmer le nouveau PIN *', confirmPin, setConfirmPin)}
            </fieldset>
          )}
          <button
            type="submit"
            class="mirelo-bouton mirelo-bouton-principal"
            data-testid="btn-connexion-collaborateur-wifi"
            disabled={occupe}
          >
            {occupe
              ? 'Authentification sécurisée...'
              : premierAcces
                ? "Enregistrer mes accès et ouvrir l'application"
                : "Se connecter à l'équipe"}
          </button>
        </form>
      )}
    </section>
  );
}

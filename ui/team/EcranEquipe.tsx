// The owner's team screen: LAN sharing, connected devices, collaborators, invitations and their QR code.
import './equipe.css';
import '../core/formulaire.css';
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { type Compte, lireComptes } from '../accounts';
import { Champ } from '../core/Champ';
import { hotePresent } from '../core/hote/detection';
import { ouvrirWhatsApp } from '../core/hote/whatsapp';
import {
  arreterServeurWifi,
  demarrerServeurWifi,
  type EtatServeurWifi,
  type EvenementServeurWifi,
  etatServeurArrete,
  lireJournalServeurWifi,
  revoquerSessionWifi,
  type SessionWifi,
} from '../core/hote/wifi';
import { maintenant } from '../core/horloge';
import { identiteApplication } from '../core/identite';
import { ajouterJournal } from '../core/journal';
import { libelleRole, ROLE_COLLABORATEUR_DEFAUT, ROLES_COLLABORATEUR } from '../model/roles';
import { basculerActif, creerCollaborateur } from './equipe';
import { EvenementsServeur } from './EvenementsServeur';
import {
  ajouterInvitation,
  annulerInvitation,
  consommerInvitation,
  creerInvitation,
  etatInvitation,
  type Invitation,
  libelleEtatInvitation,
  lienInvitation,
  messageInvitation,
  validerInvitation,
} from './invitations';
import { urlQr } from './qr';
import { construireSnapshot, lireInvitations, modifierInvitations } from './relais';

export interface PropsEcranEquipe {
  acteur: Pick<Compte, 'identifiant' | 'nom_complet'>;
  /** Calling code of the organisation's country, e.g. "+242". */
  indicatif: string;
  etatWifi: EtatServeurWifi;
  onEtatWifi: (etat: EtatServeurWifi) => void;
  /** Operations collaborators sent that the relay could not replay yet. */
  operationsEnEchec: number;
  /** Changes when accounts were written by the relay: the table is read again. */
  versionComptes: number;
  /** Pushes the snapshot now (after a change saved here). */
  onPousser: () => Promise<void>;
  /** Pushes, then runs a relay cycle at once. */
  onCycle: () => Promise<void>;
  /** The sync package buttons, at the bottom; their messages go to the screen's information line. */
  paquet?: (onMessage: (message: { texte: string }) => void) => ComponentChildren;
}

const MESSAGE_SANS_HOTE =
  "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.";

const heure = (ms: number) => new Date(ms).toLocaleTimeString('fr-FR', { hour12: false });
const heureMinutes = (iso: string) =>
  new Date(iso).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit', hour12: false });
// The time left of active invitations is redrawn this often.
const RAFRAICHISSEMENT_MS = 30_000;
const texteErreur = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function EcranEquipe(p: PropsEcranEquipe) {
  const actif = p.etatWifi.actif;
  const baseAdresse = actif && p.etatWifi.url_base ? p.etatWifi.url_base : location.origin;
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [message, setMessage] = useState('');
  const [invitation, setInvitation] = useState<Invitation | null>(null);
  const [occupe, setOccupe] = useState(false);
  const [saisie, setSaisie] = useState({
    nomComplet: '',
    identifiant: '',
    motDePasse: '',
    pin: '',
    role: ROLE_COLLABORATEUR_DEFAUT as string,
    telephone: `${p.indicatif} `,
    nomWifi: 'Wi-Fi Équipe',
  });
  const [codeSaisi, setCodeSaisi] = useState('');
  const [evenements, setEvenements] = useState<readonly EvenementServeurWifi[]>([]);
  const [invitations, setInvitations] = useState<readonly Invitation[]>([]);
  const [instant, setInstant] = useState(() => maintenant().getTime());

  const recharger = () => lireComptes().then(setComptes, (e) => setMessage(texteErreur(e)));
  const relireInvitations = () =>
    lireInvitations().then(
      (liste) => {
        setInvitations(liste);
        setInstant(maintenant().getTime());
      },
      (e) => setMessage(texteErreur(e)),
    );
  useEffect(() => {
    recharger();
  }, [p.versionComptes]);
  // The relay merges the server's changes (a code joined, used or expired) with each status.
  useEffect(() => {
    relireInvitations();
  }, [p.versionComptes, p.etatWifi]);
  useEffect(() => {
    const minuteur = setInterval(() => setInstant(maintenant().getTime()), RAFRAICHISSEMENT_MS);
    return () => clearInterval(minuteur);
  }, []);
  // Read again with every status the relay brings while sharing is on.
  useEffect(() => {
    if (!actif) {
      setEvenements([]);
      return undefined;
    }
    let vivant = true;
    lireJournalServeurWifi().then((liste) => vivant && setEvenements(liste));
    return () => {
      vivant = false;
    };
  }, [p.etatWifi]);
  // The link on display follows the server's address.
  useEffect(() => {
    setInvitation((inv) => inv && { ...inv, lien_local: lienInvitation(baseAdresse, inv.code) });
  }, [baseAdresse]);

  const fixer = (cle: keyof typeof saisie) => (e: { currentTarget: HTMLInputElement | HTMLSelectElement }) =>
    setSaisie((s) => ({ ...s, [cle]: e.currentTarget.value }));

  async function basculerPartage() {
    if (!hotePresent()) return setMessage(MESSAGE_SANS_HOTE);
    setOccupe(true);
    try {
      if (!actif) {
        const etat = await demarrerServeurWifi(await construireSnapshot());
        p.onEtatWifi(etat);
        await ajouterJournal(p.acteur.identifiant, 'DEMARRAGE_WIFI_LOCAL', etat.url_base, 'actif');
        setMessage(
          `Partage Wi-Fi local actif sur ${etat.url_base}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.`,
        );
      } else {
        await arreterServeurWifi();
        p.onEtatWifi({ ...etatServeurArrete, sessions: [] });
        await ajouterJournal(p.acteur.identifiant, 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete');
        setMessage('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
      }
    } catch (e) {
      setMessage(`Impossible de basculer le serveur Wi-Fi local : ${texteErreur(e)}`);
    } finally {
      setOccupe(false);
    }
  }

  async function revoquerAppareil(s: SessionWifi) {
    try {
      await revoquerSessionWifi(s.token);
      await ajouterJournal(
        p.acteur.identifiant,
        'REVOCATION_APPAREIL_WIFI',
        `${s.identifiant} (${s.device_label})`,
        s.token.slice(0, 10),
      );
      p.onEtatWifi({ ...p.etatWifi, sessions: p.etatWifi.sessions.filter((x) => x.token !== s.token) });
      setMessage(`Appareil « ${s.identifiant} (${s.device_label}) » déconnecté et révoqué immédiatement.`);
    } catch (e) {
      setMessage(texteErreur(e));
    }
  }

  // Saved first, then pushed: the server never holds what the owner's store does not.
  async function publierInvitation(compte: Compte): Promise<Invitation> {
    const inv = creerInvitation(
      compte.id,
      compte.identifiant,
      compte.nom_complet,
      compte.telephone_whatsapp ?? '',
      baseAdresse,
      maintenant().getTime(),
    );
    await modifierInvitations((liste) => ajouterInvitation(liste, inv));
    setInvitation(inv);
    await relireInvitations();
    return inv;
  }

  async function creer(e: Event) {
    e.preventDefault();
    if (occupe) return;
    setOccupe(true);
    try {
      const r = await creerCollaborateur(
        { ...saisie, telephone: saisie.telephone.trim() === p.indicatif ? '' : saisie.telephone },
        p.acteur.identifiant,
      );
      if (!r.ok) return setMessage(r.message);
      const inv = await publierInvitation(r.compte);
      setSaisie((s) => ({ ...s, nomComplet: '', identifiant: '', motDePasse: '', pin: '' }));
      await recharger();
      if (actif) await p.onPousser();
      setMessage(`Collaborateur créé (premier accès protégé). Invitation ${inv.code} valable 15 minutes prête.`);
    } catch (err) {
      setMessage(texteErreur(err));
    } finally {
      setOccupe(false);
    }
  }

  async function inviter(compte: Compte) {
    try {
      const inv = await publierInvitation(compte);
      if (actif) await p.onPousser();
      setMessage(`Nouvelle invitation 15 minutes générée pour ${compte.nom_complet} : code ${inv.code}.`);
    } catch (e) {
      setMessage(texteErreur(e));
    }
  }

  async function basculer(compte: Compte) {
    try {
      const modifie = await basculerActif(compte, p.acteur.identifiant);
      await recharger();
      if (actif) await p.onCycle();
      setMessage(
        modifie.actif ? `Compte ${compte.identifiant} réactivé.` : `Accès de ${compte.identifiant} révoqué immédiatement.`,
      );
    } catch (e) {
      setMessage(texteErreur(e));
    }
  }

  async function verifierCode(e: Event) {
    e.preventDefault();
    const code = codeSaisi.trim();
    if (!/^\d{6}$/.test(code)) return setMessage("Saisissez le code d'invitation à 6 chiffres.");
    const liste = await lireInvitations();
    const trouvee = liste.find((i) => i.code === code);
    if (!trouvee) return setMessage('Aucun code d\'invitation correspondant trouvé sur cet appareil maître.');
    const v = validerInvitation(trouvee, code, maintenant().getTime());
    if (!v.valide) return setMessage(v.raison);
    await modifierInvitations((l) => consommerInvitation(l, code, trouvee.identifiant, maintenant().getTime()));
    await ajouterJournal(trouvee.identifiant, 'INVITATION_VALIDEE', code, '15min_ok');
    setCodeSaisi('');
    await relireInvitations();
    if (actif) await p.onPousser();
    setMessage(
      `Invitation ${code} vérifiée et validée pour ${trouvee.nom_complet} (${trouvee.identifiant}). Ce collaborateur peut se connecter.`,
    );
  }

  // Saved, then pushed: the server refuses the code from its next snapshot on.
  async function annuler(inv: Invitation) {
    try {
      await modifierInvitations((l) => annulerInvitation(l, inv.code));
      await ajouterJournal(p.acteur.identifiant, 'ANNULATION_INVITATION', inv.code, inv.identifiant);
      setInvitation((affichee) => (affichee?.code === inv.code ? null : affichee));
      await relireInvitations();
      if (actif) await p.onPousser();
      setMessage(`Invitation ${inv.code} de ${inv.nom_complet} annulée : ce code ne permet plus de rejoindre l'équipe.`);
    } catch (e) {
      setMessage(texteErreur(e));
    }
  }

  async function copier(texte: string, succes: string) {
    try {
      await navigator.clipboard.writeText(texte);
      setMessage(succes);
    } catch {
      setMessage('Copie impossible : sélectionnez le texte et copiez-le à la main.');
    }
  }

  const texteInvitation = invitation
    ? messageInvitation(identiteApplication.nom, invitation, saisie.nomWifi, p.acteur.nom_complet)
    : '';

  return (
    <section class="mirelo-equipe" data-testid="ecran-equipe">
      {/* Always there, so that screen readers hear each message; drawn only when it has one. */}
      <p class={message ? 'mirelo-info' : 'mirelo-info-vide'} role="status" data-testid="info-equipe">
        {message}
      </p>

      <div class="mirelo-carte">
        <h2>Partage Wi-Fi local multi-appareils</h2>
        <p>
          Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se connectent via leur
          navigateur ou QR Code sur le même réseau Wi-Fi.
        </p>
        <div class="mirelo-actions mirelo-partage-etat">
          <span class="mirelo-badge" data-testid="badge-wifi">
            {actif ? `Actif · ${p.etatWifi.url_base}` : 'Serveur Wi-Fi arrêté'}
          </span>
          <button type="button" class="mirelo-bouton mirelo-bouton-principal" disabled={occupe} onClick={basculerPartage}>
            {actif ? 'Arrêter le partage Wi-Fi' : 'Activer le partage Wi-Fi local'}
          </button>
        </div>
        {p.operationsEnEchec > 0 && (
          <p class="mirelo-info mirelo-info-erreur" data-testid="operations-en-echec">
            {p.operationsEnEchec} opération(s) de collaborateurs en attente de relecture : nouvel essai toutes les 2 secondes.
          </p>
        )}
        {actif && (
          <>
            <h3>Appareils secondaires connectés ({p.etatWifi.sessions.length})</h3>
            {p.etatWifi.sessions.length === 0 ? (
              <p>
                Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et partagez-lui son QR Code
                ou son lien d'invitation (15 min).
              </p>
            ) : (
              <div class="mirelo-table-defilante">
                <table class="mirelo-table" data-testid="table-sessions">
                  <thead>
                    <tr>
                      <th>Collaborateur</th>
                      <th>Rôle</th>
                      <th>Appareil</th>
                      <th>Dernière activité</th>
                      <th>Action</th>
                    </tr>
                  </thead>
                  <tbody>
                    {p.etatWifi.sessions.map((s) => (
                      <tr key={s.token}>
                        <td>
                          {s.nom_complet} ({s.identifiant})
                        </td>
                        <td>{libelleRole(s.role)}</td>
                        <td>{s.device_label}</td>
                        <td>{heure(s.derniere_activite_ms)}</td>
                        <td>
                          <button type="button" class="mirelo-bouton mirelo-bouton-danger" onClick={() => revoquerAppareil(s)}>
                            Révoquer cet appareil
                          </button>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            )}
            <EvenementsServeur evenements={evenements} maintenantMs={maintenant().getTime()} />
          </>
        )}
      </div>

      <form class="mirelo-carte mirelo-formulaire" onSubmit={creer} noValidate data-testid="form-collaborateur">
        <h2>Créer un collaborateur &amp; générer son invitation (15 min)</h2>
        <Champ id="eq-nom" libelle="Nom complet *">
          <input id="eq-nom" value={saisie.nomComplet} onInput={fixer('nomComplet')} />
        </Champ>
        <Champ id="eq-identifiant" libelle="Identifiant *">
          <input id="eq-identifiant" autoComplete="off" value={saisie.identifiant} onInput={fixer('identifiant')} />
        </Champ>
        <Champ id="eq-mdp" libelle="Mot de passe *">
          <input
            id="eq-mdp"
            type="password"
            autoComplete="new-password"
            placeholder="6 caractères min."
            value={saisie.motDePasse}
            onInput={fixer('motDePasse')}
          />
        </Champ>
        <Champ id="eq-pin" libelle="PIN (6 chiffres) *">
          <input
            id="eq-pin"
            type="password"
            inputMode="numeric"
            autoComplete="off"
            maxLength={6}
            value={saisie.pin}
            onInput={(e) => setSaisie((s) => ({ ...s, pin: e.currentTarget.value.replace(/\D/g, '').slice(0, 6) }))}
          />
        </Champ>
        <Champ id="eq-role" libelle="Rôle">
          <select id="eq-role" value={saisie.role} onChange={fixer('role')}>
            {ROLES_COLLABORATEUR.map((r) => (
              <option key={r.role} value={r.role}>
                {r.libelle}
              </option>
            ))}
          </select>
        </Champ>
        <Champ id="eq-tel" libelle="N° WhatsApp">
          <input id="eq-tel" type="tel" value={saisie.telephone} onInput={fixer('telephone')} />
        </Champ>
        <Champ id="eq-wifi" libelle="Nom Wi-Fi">
          <input id="eq-wifi" value={saisie.nomWifi} onInput={fixer('nomWifi')} />
        </Champ>
        <button type="submit" class="mirelo-bouton mirelo-bouton-principal" disabled={occupe}>
          Créer collaborateur &amp; invitation 15 min
        </button>
      </form>

      {invitation && (
        <div class="mirelo-carte" data-testid="bloc-invitation">
          <p>
            Code d'invitation 15 minutes : <strong data-testid="code-invitation">{invitation.code}</strong>
          </p>
          {actif ? (
            <>
              <p>
                Lien exact :{' '}
                <span class="mirelo-mono mirelo-lien-invitation" data-testid="lien-invitation">
                  {invitation.lien_local}
                </span>
              </p>
              <pre class="mirelo-message-invitation" data-testid="message-invitation">
                {texteInvitation}
              </pre>
              <div class="mirelo-actions">
                <button
                  type="button"
                  class="mirelo-bouton"
                  onClick={() => copier(invitation.lien_local, "Lien d'invitation exact copié dans le presse-papiers.")}
                >
                  Copier le lien
                </button>
                <button
                  type="button"
                  class="mirelo-bouton"
                  onClick={() => copier(texteInvitation, "Message d'invitation copié dans le presse-papiers.")}
                >
                  Copier l'invitation
                </button>
                <button
                  type="button"
                  class="mirelo-bouton"
                  onClick={async () => setMessage((await ouvrirWhatsApp(texteInvitation, invitation.telephone_whatsapp)).message)}
                >
                  Envoyer sur WhatsApp
                </button>
              </div>
              <figure>
                <img src={urlQr(invitation.lien_local)} width={176} height={176} alt="QR Code du lien d'invitation" data-testid="qr-invitation" />
                <figcaption>Scanner pour rejoindre</figcaption>
              </figure>
            </>
          ) : (
            // Without the server there is no address a phone could open: no link, no QR code yet.
            <div class="mirelo-info mirelo-info-erreur mirelo-invitation-sans-partage" data-testid="invitation-sans-partage">
              <p>
                Le partage Wi-Fi local est arrêté : cette invitation ne peut pas encore servir. Son lien et son QR Code
                seront prêts dès que le partage aura démarré (valable jusqu'à {heureMinutes(invitation.expire_le)}).
              </p>
              <button type="button" class="mirelo-bouton mirelo-bouton-principal" disabled={occupe} onClick={basculerPartage}>
                Démarrer le partage
              </button>
            </div>
          )}
        </div>
      )}

      {invitations.length > 0 && (
        <div class="mirelo-carte">
          <h2 id="titre-invitations">Invitations</h2>
          <div class="mirelo-table-defilante" tabIndex={0} role="region" aria-labelledby="titre-invitations">
            <table class="mirelo-table" data-testid="table-invitations">
              <thead>
                <tr>
                  <th>Code</th>
                  <th>Collaborateur</th>
                  <th>État</th>
                  <th>Action</th>
                </tr>
              </thead>
              <tbody>
                {invitations.map((inv, rang) => {
                  const etat = etatInvitation(inv, instant);
                  return (
                    <tr key={`${inv.code}-${rang}`} data-testid={`invitation-${inv.code}`}>
                      <td class="mirelo-mono">{inv.code}</td>
                      <td>
                        {inv.nom_complet} ({inv.identifiant})
                      </td>
                      <td data-etat={etat.etat}>{libelleEtatInvitation(etat)}</td>
                      <td>
                        {etat.etat === 'active' && (
                          <button
                            type="button"
                            class="mirelo-bouton"
                            aria-label={`Annuler l'invitation ${inv.code}`}
                            onClick={() => annuler(inv)}
                          >
                            Annuler
                          </button>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </div>
      )}

      <form class="mirelo-carte mirelo-formulaire" onSubmit={verifierCode} noValidate>
        <h2>Vérifier un code d'invitation (15 minutes)</h2>
        <Champ id="eq-code" libelle="Code à 6 chiffres">
          <input
            id="eq-code"
            inputMode="numeric"
            maxLength={6}
            value={codeSaisi}
            onInput={(e) => setCodeSaisi(e.currentTarget.value.replace(/\D/g, '').slice(0, 6))}
          />
        </Champ>
        <button type="submit" class="mirelo-bouton">
          Valider l'invitation
        </button>
      </form>

      <div class="mirelo-carte">
        <h2 id="titre-comptes">Comptes de l'équipe</h2>
        {/* Focusable: on the phone the table scrolls sideways, and the keyboard must reach that too. */}
        <div class="mirelo-table-defilante" tabIndex={0} role="region" aria-labelledby="titre-comptes">
          <table class="mirelo-table" data-testid="table-comptes">
            <thead>
              <tr>
                <th>Identifiant</th>
                <th>Nom</th>
                <th>Rôle</th>
                <th>Premier accès</th>
                <th>Statut</th>
                <th>Actions</th>
              </tr>
            </thead>
            <tbody>
              {comptes.map((c) => {
                const proprietaire = c.role === 'proprietaire';
                return (
                  <tr key={c.id} data-testid={`compte-${c.identifiant}`}>
                    <td>{c.identifiant}</td>
                    <td>{c.nom_complet}</td>
                    <td>{libelleRole(c.role)}</td>
                    <td>
                      {proprietaire ? '—' : c.premier_acces === true ? <span class="mirelo-badge mirelo-badge-ligne">À personnaliser</span> : 'Personnalisé'}
                    </td>
                    <td>{c.actif === true ? 'Actif' : 'Révoqué'}</td>
                    <td>
                      {proprietaire ? (
                        'Maître'
                      ) : (
                        <div class="mirelo-actions">
                          {c.actif === true && (
                            <button type="button" class="mirelo-bouton" onClick={() => inviter(c)}>
                              Inviter (15 min)
                            </button>
                          )}
                          <button type="button" class="mirelo-bouton" onClick={() => basculer(c)}>
                            {c.actif === true ? 'Révoquer' : 'Réactiver'}
                          </button>
                        </div>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      </div>

      {p.paquet && <div class="mirelo-carte">{p.paquet((m) => setMessage(m.texte))}</div>}
    </section>
  );
}

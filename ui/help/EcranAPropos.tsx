// The application's identity and version, and the maker's details; read-only, nothing from outside.
import { identiteApplication } from '../core/identite';
import { reglages } from '../core/reglages';

// The maker's images, served with the application (the same ones the titles carry).
const LOGO = './medias/titres/logo-mirelo.png';
const SIGNATURE = './medias/titres/signature-manager.png';
const CACHET = './medias/titres/cachet-mirelo.png';

export function EcranAPropos() {
  const { nom, version, finalite } = identiteApplication;
  return (
    <section class="mirelo-carte mirelo-apropos" data-testid="ecran-apropos" aria-labelledby="apropos-titre">
      <div class="mirelo-apropos-entete">
        <img class="mirelo-apropos-icone" src="./favicon.svg" alt={`Logo HDR ${nom}`} width={58} height={58} />
        <img class="mirelo-apropos-logo" src={LOGO} alt="Logo officiel MIRELO" height={40} />
        <div>
          <h1 id="apropos-titre">À propos — {nom}</h1>
          <p data-testid="apropos-version">Version publique {version}</p>
        </div>
      </div>
      <p>{finalite}</p>
      <p>
        <b>Version publique :</b> {version}
        <br />
        <b>Assistance officielle MIRELO (WhatsApp) :</b> {reglages.numeroContactWhatsApp}
        <br />
        <b>Portail officiel :</b> {reglages.siteFabricant}
      </p>
      <hr />
      <div class="mirelo-apropos-editeur">
        <h2>Éditeur officiel</h2>
        <p>
          <i>{reglages.sloganFabricant}</i>
        </p>
        <div class="mirelo-apropos-signature">
          <p class="mirelo-apropos-pour">POUR MIRELO</p>
          <p class="mirelo-apropos-manager">Le Manager</p>
          <div class="mirelo-apropos-visa">
            <img class="mirelo-apropos-signature-image" src={SIGNATURE} alt="Signature officielle du Manager MIRELO" />
            <img class="mirelo-apropos-cachet" src={CACHET} alt="Cachet circulaire officiel MIRELO" width={98} height={98} />
          </div>
          <div class="mirelo-apropos-filet" />
          <p class="mirelo-apropos-nom">{reglages.nomManager}</p>
        </div>
      </div>
    </section>
  );
}

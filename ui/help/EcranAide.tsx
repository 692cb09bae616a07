// The offline guide: a getting-started topic, then one topic per module drawn from its definition.
import { useState } from 'preact/hooks';
import { Icone } from '../core/Icone';
import { identiteApplication } from '../core/identite';
import { LISTE_RACCOURCIS } from '../core/raccourcis';
import { reglages } from '../core/reglages';
import type { DefinitionModule } from '../model/definitions';
import { PRISE_EN_MAIN, sujetModule } from './sujets';

interface Props {
  modules: readonly DefinitionModule[];
  onOuvrirModule: (id: string) => void;
  onOuvrirFormation: () => void;
}

const PRISE = 'prise-en-main';

/** The text with "Paramètres" in bold, as the settings screen's name. */
function texteAvecParametres(texte: string) {
  const [avant, apres] = texte.split('Paramètres');
  return apres === undefined ? texte : <>{avant}<b>Paramètres</b>{apres}</>;
}

export function EcranAide({ modules, onOuvrirModule, onOuvrirFormation }: Props) {
  const [choix, setChoix] = useState<string>(PRISE);
  const module = modules.find((m) => m.id === choix);

  return (
    <section class="mirelo-carte mirelo-aide" data-testid="ecran-aide" aria-labelledby="aide-titre">
      <div class="mirelo-carte-entete">
        <div>
          <h1 id="aide-titre">Aide interactive hors ligne — {identiteApplication.nom}</h1>
          <p>
            Guide pas-à-pas disponible sans Internet · Assistance WhatsApp :{' '}
            <span class="mirelo-aide-numero">{reglages.numeroContactWhatsApp}</span>
          </p>
        </div>
        <button type="button" class="mirelo-bouton" onClick={onOuvrirFormation} data-testid="aide-ouvrir-formation">
          <Icone nom="formation" />
          Ouvrir la Formation
        </button>
      </div>

      <div class="mirelo-aide-sujets" role="group" aria-label="Sujets d'aide">
        <button
          type="button"
          class={`mirelo-bouton${choix === PRISE ? ' mirelo-bouton-principal' : ''}`}
          aria-pressed={choix === PRISE}
          onClick={() => setChoix(PRISE)}
          data-testid="sujet-prise-en-main"
        >
          Prise en main
        </button>
        {modules.map((m) => (
          <button
            key={m.id}
            type="button"
            class={`mirelo-bouton${choix === m.id ? ' mirelo-bouton-principal' : ''}`}
            aria-pressed={choix === m.id}
            onClick={() => setChoix(m.id)}
            data-testid={`sujet-${m.id}`}
          >
            <Icone nom={m.icone} />
            {m.nomCourt ?? m.nom}
          </button>
        ))}
      </div>

      {module ? (
        <SujetModule definition={module} onOuvrir={() => onOuvrirModule(module.id)} />
      ) : (
        <>
          {PRISE_EN_MAIN.map((carte, i) => (
            <article key={carte.titre} class="mirelo-carte mirelo-aide-carte">
              <h2>
                {i + 1}. {carte.titre}
              </h2>
              <p>{texteAvecParametres(carte.texte)}</p>
            </article>
          ))}
          <article class="mirelo-carte mirelo-aide-carte" data-testid="aide-raccourcis">
            <h2>Raccourcis clavier</h2>
            <p>Sauf Ctrl+S et Échap, ils n'agissent pas pendant la saisie dans un champ.</p>
            <dl class="mirelo-aide-raccourcis">
              {LISTE_RACCOURCIS.map((r) => (
                <div key={r.touches}>
                  <dt>
                    <kbd>{r.touches}</kbd>
                  </dt>
                  <dd>{r.action}</dd>
                </div>
              ))}
            </dl>
          </article>
        </>
      )}
    </section>
  );
}

function SujetModule({ definition, onOuvrir }: { definition: DefinitionModule; onOuvrir: () => void }) {
  const sujet = sujetModule(definition);
  return (
    <article class="mirelo-carte mirelo-aide-carte" data-testid={`aide-${definition.id}`}>
      <h2>{sujet.titre}</h2>
      <p>
        Objet géré : <b>{sujet.objet}</b> · Document associé : <b>{sujet.document}</b>.
      </p>
      <ol>
        <li>
          Touchez le bouton carré <b>« + »</b> en haut à droite de la liste pour ouvrir le formulaire de création.
        </li>
        <li data-testid="aide-champs-obligatoires">
          Renseignez les champs obligatoires : <b>{sujet.champs.join(', ')}</b>.
        </li>
        <li>
          Cliquez sur <b>Ouvrir</b> sur n'importe quelle ligne pour consulter la fiche complète, modifier, partager sur
          WhatsApp, afficher l'<b>Aperçu A4</b>, <b>Imprimer</b> ou <b>Exporter en PDF</b>.
        </li>
        <li>
          Utilisez <b>Fiche vierge</b> pour imprimer un relevé papier à remplir sur le terrain puis reporter sans
          doublon, ou <b>CSV</b> pour exporter / importer vos tableaux.
        </li>
      </ol>
      <button type="button" class="mirelo-bouton mirelo-bouton-principal" onClick={onOuvrir}>
        <Icone nom={definition.icone} />
        Ouvrir {definition.nom}
      </button>
    </article>
  );
}

// One field of the module form or the quick-create dialog: label, control by type, hint and error.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { DefinitionChamp } from '../../model/definitions';
import { estChampMontant, formaterMontant, formaterNombreSaisie, lireNombreSaisie, type TypeNumerique } from '../../core/formats';
import { aideChamp, exempleChamp, infobulleChamp, libelleAffiche, libelleFormulaire } from '../formulaire';
import { SaisieDateFr } from '../SaisieDateFr';

export interface PropsChampFormulaire {
  champ: DefinitionChamp;
  /** Element id of the control: "f-" + key in the form, "qa-" + key in the quick-create dialog. */
  idSaisie: string;
  testId: string;
  valeur: unknown;
  devise: string;
  erreur?: string;
  /** Drop-downs start with the empty "Sélectionner..." entry. */
  avecVide: boolean;
  /** Display labels offered by a reference field. */
  suggestions?: readonly string[];
  /** Placed beside the control (the quick-create button of a reference field). */
  action?: ComponentChildren;
  onChange: (valeur: unknown) => void;
}

const texte = (valeur: unknown) => (valeur == null ? '' : String(valeur));
const estTelephone = (cle: string) => ['telephone', 'tel', 'whatsapp'].some((mot) => cle.includes(mot));

/**
 * Numeric input. While focused it shows what was typed, so that "-" or "12," survive until the
 * next key even though the stored value is already the parsed number (or empty).
 */
function SaisieNombre(props: PropsChampFormulaire & { type: TypeNumerique; decritPar: string }) {
  const { type, valeur, onChange } = props;
  const [tape, setTape] = useState<string | null>(null);
  return (
    <input
      id={props.idSaisie}
      type="text"
      inputMode={type === 'decimal' ? 'decimal' : 'numeric'}
      autoComplete="off"
      placeholder={exempleChamp(props.champ)}
      value={tape ?? formaterNombreSaisie(valeur, type, false)}
      aria-invalid={props.erreur ? 'true' : undefined}
      aria-describedby={props.decritPar}
      data-testid={props.testId}
      onFocus={(e) => {
        // The grouped display turns into raw digits at once, keeping a select-all made by
        // tabbing in, so that typing replaces the amount instead of being appended to it.
        const champ = e.currentTarget;
        const brut = texte(valeur);
        const toutSelectionne = champ.value !== '' && champ.selectionStart === 0 && champ.selectionEnd === champ.value.length;
        champ.value = brut;
        if (toutSelectionne) champ.select();
        setTape(brut);
      }}
      onBlur={() => setTape(null)}
      onInput={(e) => {
        setTape(e.currentTarget.value);
        onChange(lireNombreSaisie(e.currentTarget.value, type));
      }}
    />
  );
}

function Controle(props: PropsChampFormulaire & { decritPar: string }) {
  const { champ, idSaisie, testId, valeur, onChange } = props;
  const commun = {
    id: idSaisie,
    'data-testid': testId,
    'aria-invalid': props.erreur ? ('true' as const) : undefined,
    'aria-describedby': props.decritPar,
  };
  switch (champ.type) {
    case 'select':
    case 'statut':
      return (
        <select {...commun} value={texte(valeur)} onChange={(e) => onChange(e.currentTarget.value)}>
          {props.avecVide && <option value="">Sélectionner...</option>}
          {(champ.options ?? []).map((option) => (
            <option key={option} value={option}>
              {option}
            </option>
          ))}
        </select>
      );
    case 'textarea':
      return (
        <textarea
          {...commun}
          rows={3}
          placeholder={exempleChamp(champ)}
          value={texte(valeur)}
          onInput={(e) => onChange(e.currentTarget.value)}
        />
      );
    case 'calcule':
      // Out of the Tab order: keys typed there would go nowhere while the user thinks them entered.
      return (
        <input
          {...commun}
          type="text"
          readOnly
          tabIndex={-1}
          value={estChampMontant(champ.cle, champ.type) ? formaterMontant(valeur, props.devise) : texte(valeur)}
        />
      );
    case 'montant':
    case 'entier':
    case 'decimal':
      return <SaisieNombre {...props} type={champ.type} />;
    default: {
      const liste = champ.type === 'reference' ? `${idSaisie}-suggestions` : undefined;
      return (
        <>
          <input
            {...commun}
            type={estTelephone(champ.cle) ? 'tel' : 'text'}
            autoComplete="off"
            placeholder={exempleChamp(champ)}
            list={liste}
            value={texte(valeur)}
            onInput={(e) => onChange(e.currentTarget.value)}
          />
          {liste && (
            <datalist id={liste}>
              {(props.suggestions ?? []).map((libelle) => (
                <option key={libelle} value={libelle} />
              ))}
            </datalist>
          )}
        </>
      );
    }
  }
}

export function ChampFormulaire(props: PropsChampFormulaire) {
  const { champ, idSaisie, devise, erreur } = props;
  const aide = aideChamp(champ);
  const idAide = `${idSaisie}-aide`;
  const idErreur = `${idSaisie}-erreur`;

  if (champ.type === 'date') {
    return (
      <div class="mirelo-formulaire-champ-contenu">
        <SaisieDateFr
          cle={champ.cle}
          idSaisie={idSaisie}
          libelle={libelleFormulaire(champ, devise)}
          infobulle={infobulleChamp(champ)}
          aide={aide}
          valeur={texte(props.valeur)}
          obligatoire={champ.obligatoire === true}
          erreurExterne={erreur}
          onChange={props.onChange}
        />
      </div>
    );
  }

  return (
    <div class="mirelo-formulaire-champ-contenu">
      <div class="mirelo-formulaire-libelle">
        <label for={idSaisie} title={infobulleChamp(champ)}>
          {libelleAffiche(champ, devise)}
        </label>
        <span class="mirelo-formulaire-marque-aide" title={aide} aria-hidden="true">
          ?
        </span>
      </div>
      <div class="mirelo-formulaire-controle">
        <Controle {...props} decritPar={erreur ? `${idAide} ${idErreur}` : idAide} />
        {props.action}
      </div>
      <p id={idAide} class="mirelo-formulaire-aide">
        {aide}
      </p>
      {erreur && (
        <p id={idErreur} class="mirelo-formulaire-erreur" data-testid={`erreur-${champ.cle}`}>
          {erreur}
        </p>
      )}
    </div>
  );
}

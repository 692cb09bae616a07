// The list's period filter: a choice of period on the module's main date, and the two bounds of a range.
import { CHOIX_PERIODES, type Periode, type TypePeriode } from '../../core/periodes';
import { SaisieDateFr } from '../SaisieDateFr';

export interface PropsFiltrePeriode {
  moduleId: string;
  /** Label of the date the period applies to, for the control's name. */
  libelleDate: string;
  periode: Periode;
  onChange: (periode: Periode) => void;
}

export function FiltrePeriode({ moduleId, libelleDate, periode, onChange }: PropsFiltrePeriode) {
  return (
    <>
      <select
        aria-label={`Période (${libelleDate})`}
        title={`Période sur « ${libelleDate} »`}
        data-testid={`periode-${moduleId}`}
        value={periode.type}
        onChange={(e) => onChange({ ...periode, type: e.currentTarget.value as TypePeriode })}
      >
        {CHOIX_PERIODES.map((c) => (
          <option key={c.type} value={c.type}>
            {c.libelle}
          </option>
        ))}
      </select>
      {periode.type === 'plage' && (
        <div class="mirelo-plage-periode" data-testid={`plage-${moduleId}`}>
          <SaisieDateFr
            cle={`periode-du-${moduleId}`}
            libelle="Du"
            valeur={periode.du}
            obligatoire={false}
            onChange={(du) => onChange({ ...periode, du })}
          />
          <SaisieDateFr
            cle={`periode-au-${moduleId}`}
            libelle="Au"
            valeur={periode.au}
            obligatoire={false}
            onChange={(au) => onChange({ ...periode, au })}
          />
        </div>
      )}
    </>
  );
}

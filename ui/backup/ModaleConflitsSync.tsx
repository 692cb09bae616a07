// The sync conflict dialog: the first queued conflict, its two versions field by field with the
// differing rows highlighted, and the choice of the version to keep.
import './sauvegarde.css';
import { useState } from 'preact/hooks';
import { estChampMontant, formaterMontant } from '../core/formats';
import { Modale } from '../core/Modale';
import { moduleParTable } from '../model/definitions';
import { type ChoixConflit, type ConflitSync, versionOuUn } from './conflits';

export interface ProprietesModaleConflitsSync {
  conflits: readonly ConflitSync[];
  /** Called with the first item and the choice; the buttons stay disabled until it settles. */
  onResoudre: (item: ConflitSync, choix: ChoixConflit) => Promise<unknown>;
  /** "Reporter": the dialog goes, nothing written; the shell keeps the queue for later. */
  onFermer: () => void;
  /** Displayed currency of amounts, as everywhere else. */
  devise?: string;
}

// The envelope: never compared nor shown.
const ENVELOPPE = new Set(['id', 'op_uuid', 'cree_le', 'modifie_le', 'version_enregistrement', 'est_exemple', 'est_formation']);

const texte = (v: unknown) => (v === undefined || v === null ? '—' : typeof v === 'object' ? JSON.stringify(v) : String(v));

/** Rows of the comparison: the local fields in order, then those found only in the received record. */
export function lignesComparaison(
  item: ConflitSync,
  devise = 'FCFA',
): { champ: string; libelle: string; local: string; distant: string }[] {
  const definition = moduleParTable(item.table);
  const champs = [...new Set([...Object.keys(item.local), ...Object.keys(item.distant)])].filter((c) => !ENVELOPPE.has(c));
  return champs.map((champ) => {
    const def = definition?.champs.find((c) => c.cle === champ);
    // A number in an amount field reads as amounts do in lists; anything else as it stands.
    const valeur = (v: unknown) =>
      def && estChampMontant(def.cle, def.type) && typeof v === 'number' && Number.isFinite(v) ? formaterMontant(v, devise) : texte(v);
    return { champ, libelle: def?.libelle ?? champ, local: valeur(item.local[champ]), distant: valeur(item.distant[champ]) };
  });
}

export function ModaleConflitsSync({ conflits, onResoudre, onFermer, devise }: ProprietesModaleConflitsSync) {
  const [occupe, setOccupe] = useState(false);
  const item = conflits[0];
  if (!item) return null;

  async function choisir(choix: ChoixConflit) {
    if (occupe) return;
    setOccupe(true);
    try {
      await onResoudre(item, choix);
    } finally {
      setOccupe(false);
    }
  }

  const restants = conflits.length;
  const wifi = item.source === 'wifi';
  return (
    <Modale
      titre={`Conflit de synchronisation (${restants} restant${restants > 1 ? 's' : ''})`}
      nom="Résolution de conflit de synchronisation"
      testId="modal-conflits-sync"
      classe="mirelo-modale-conflits"
      onEchap={() => {
        if (!occupe) onFermer();
      }}
    >
      <div class="mirelo-conflit-entete">
        <span>{`Module : ${moduleParTable(item.table)?.nom ?? item.table} · Fiche ${item.id.slice(0, 12)} ·`}</span>
        <span class={`mirelo-badge-conflit${wifi ? ' mirelo-badge-conflit-wifi' : ''}`} data-testid="badge-conflit">
          {wifi ? 'Conflit Wi-Fi (HTTP 409)' : 'Conflit paquet local (.json)'}
        </span>
        <button type="button" class="mirelo-bouton" data-focus-initial disabled={occupe} onClick={onFermer}>
          Reporter
        </button>
      </div>
      <p>
        Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et choisissez la version à
        conserver : aucune donnée n'est écrasée silencieusement.
      </p>
      <div class="mirelo-conflit-table">
        <table>
          <thead>
            <tr>
              <th scope="col">Champ</th>
              <th scope="col">{`Ma version locale (v${versionOuUn(item.local)})`}</th>
              <th scope="col">{`Version distante / Maître (v${versionOuUn(item.distant)})`}</th>
            </tr>
          </thead>
          <tbody>
            {lignesComparaison(item, devise).map((l) => (
              <tr key={l.champ} class={l.local !== l.distant ? 'mirelo-conflit-difference' : undefined}>
                <th scope="row">{l.libelle}</th>
                <td>{l.local}</td>
                <td>{l.distant}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div class="mirelo-modale-actions">
        <button type="button" class="mirelo-bouton" disabled={occupe} onClick={() => choisir('distant')}>
          Prendre la version distante
        </button>
        <button type="button" class="mirelo-bouton mirelo-bouton-principal" disabled={occupe} onClick={() => choisir('local')}>
          Garder ma version locale
        </button>
      </div>
    </Modale>
  );
}

// The module screen's CSV import: the chosen file is read and previewed, nothing is written until the
// user asks for it, and the records it created can be removed again from the result message.
import { useRef, useState } from 'preact/hooks';
import { nouvelUuid } from '../../core/crypto';
import { maintenant } from '../../core/horloge';
import { Modale } from '../../core/Modale';
import type { DefinitionModule, Valeurs } from '../../model/definitions';
import type { ApercuImport } from '../csv';
import { ecrireImportCsv, type PreparationImport, preparerImportCsv } from '../echangeCsv';
import { demandeUpsert, issueEnregistrementCollaborateur } from '../formulaire';
import type { MutationExterne } from '../formulaire/FormulaireModule';

const texteCellule = (valeur: unknown) => (valeur == null || valeur === '' ? '—' : String(valeur));

/** What the import would do: the columns used and left out, the required fields missing, the first lines. */
export function ModaleApercuImport({
  def,
  apercu,
  onAnnuler,
  onImporter,
}: {
  def: DefinitionModule;
  apercu: ApercuImport;
  onAnnuler: () => void;
  onImporter: () => void;
}) {
  // The first lines' fields that hold something, in the module's order.
  const champs = def.champs.filter((c) => apercu.premieres.some((v) => texteCellule(v[c.cle]) !== '—'));
  const liste = (titre: string, elements: readonly string[], testId: string) => (
    <p data-testid={testId}>
      <b>{titre} :</b> {elements.length > 0 ? elements.join(', ') : 'aucune'}
    </p>
  );
  return (
    <Modale
      titre={apercu.refus ? 'Import impossible' : 'Aperçu de l’import CSV'}
      testId="modal-apercu-import"
      classe="mirelo-modale-apercu-import"
      onEchap={onAnnuler}
    >
      {apercu.refus && (
        <p class="mirelo-info mirelo-info-erreur" role="alert" data-testid="refus-import">
          {apercu.refus}
        </p>
      )}
      {liste(
        'Colonnes reconnues',
        apercu.reconnues.map((c) => (c.entete === c.libelle ? c.libelle : `${c.entete} → ${c.libelle}`)),
        'colonnes-reconnues',
      )}
      {liste('Colonnes ignorées', apercu.ignorees, 'colonnes-ignorees')}
      {liste('Champs obligatoires absents du fichier', apercu.manquants, 'champs-manquants')}
      {!apercu.refus && (
        <>
          <p data-testid="nombre-lignes-import">{`${apercu.nombre} ligne(s) à importer. Les premières, telles qu'elles seront enregistrées :`}</p>
          <div class="mirelo-apercu-import-table" tabIndex={0} role="region" aria-label="Premières lignes">
            <table data-testid="premieres-lignes-import">
              <thead>
                <tr>
                  {champs.map((c) => (
                    <th key={c.cle} scope="col">
                      {c.libelle}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {apercu.premieres.map((valeurs: Valeurs, i) => (
                  <tr key={i}>
                    {champs.map((c) => (
                      <td key={c.cle}>{texteCellule(valeurs[c.cle])}</td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </>
      )}
      <div class="mirelo-modale-actions">
        <button type="button" data-focus-initial class="mirelo-bouton" onClick={onAnnuler}>
          {apercu.refus ? 'Fermer' : 'Annuler'}
        </button>
        {!apercu.refus && (
          <button type="button" class="mirelo-bouton mirelo-bouton-principal" data-testid="confirmer-import" onClick={onImporter}>
            {`Importer ${apercu.nombre} ligne${apercu.nombre > 1 ? 's' : ''}`}
          </button>
        )}
      </div>
    </Modale>
  );
}

/** The records an import created, offered for removal while its result message shows. */
export interface ImportRetirable {
  message: string;
  ids: string[];
}

/**
 * State of the screen's import: the file being previewed, the progress while it writes, and the last
 * import's created records. `apresEcriture` runs whatever the outcome once something may have been written.
 */
export function useImportCsv(
  def: DefinitionModule,
  options: {
    peutEcrire: boolean;
    utilisateur: string;
    formation: boolean;
    mutation?: MutationExterne;
    onMessage: (message: string | null) => void;
    /** Called with the result message and the records created, which can be undone while it shows. */
    onImporte: (message: string, fiches: Valeurs[]) => void;
    apresEcriture: () => void;
  },
) {
  const [apercu, setApercu] = useState<Extract<PreparationImport, { ok: true }> | null>(null);
  const [progression, setProgression] = useState<{ faites: number; total: number } | null>(null);
  const [retirable, setRetirable] = useState<ImportRetirable | null>(null);
  // One file at a time, from its choice to the end of its writes: a second file chosen meanwhile
  // would import its lines twice over.
  const occupe = useRef(false);

  async function choisir(e: Event) {
    const champ = e.currentTarget as HTMLInputElement;
    const fichier = champ.files?.[0];
    // Reset at once so that the same file can be chosen again.
    champ.value = '';
    if (!fichier || occupe.current) return;
    occupe.current = true;
    options.onMessage(null);
    const preparation = await preparerImportCsv(def, fichier, options.peutEcrire);
    if (!preparation.ok) {
      occupe.current = false;
      options.onMessage(preparation.message);
      return;
    }
    setApercu(preparation);
  }

  function annuler() {
    setApercu(null);
    occupe.current = false;
  }

  async function importer() {
    const preparation = apercu;
    if (!preparation || preparation.apercu.refus) return;
    setApercu(null);
    const mutation = options.mutation;
    const resultat = await ecrireImportCsv(def, preparation.lecture, {
      utilisateur: options.utilisateur,
      formation: options.formation,
      enregistrer: mutation
        ? async (_table, valeurs) => {
            const demande = demandeUpsert(def, valeurs, undefined, nouvelUuid, maintenant().toISOString());
            const issue = issueEnregistrementCollaborateur(await mutation({ ...demande }), demande.record);
            return { ok: issue.ok, id: String(demande.record.id), fiche: issue.record };
          }
        : undefined,
      onProgression: (faites, total) => setProgression({ faites, total }),
    }).finally(() => {
      occupe.current = false;
      setProgression(null);
    });
    setRetirable(resultat.ids.length > 0 ? { message: resultat.message, ids: resultat.ids } : null);
    options.onMessage(resultat.message);
    options.onImporte(resultat.message, resultat.fiches);
    options.apresEcriture();
  }

  const modale = apercu && (
    <ModaleApercuImport def={def} apercu={apercu.apercu} onAnnuler={annuler} onImporter={importer} />
  );
  return { choisir, modale, progression, retirable, oublierRetrait: () => setRetirable(null) };
}

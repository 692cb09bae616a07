// Banners above the header: training mode, and a database that could not be read at start.
export function Bandeaux({
  modeFormation,
  onQuitterFormation,
  erreurBase,
}: {
  modeFormation: boolean;
  onQuitterFormation: () => void;
  erreurBase: string | null;
}) {
  if (!modeFormation && !erreurBase) return null;
  return (
    <div class="mirelo-bandeaux">
      {erreurBase && (
        <p class="mirelo-bandeau mirelo-bandeau-erreur" role="alert" data-testid="bandeau-erreur-base">
          {erreurBase}
        </p>
      )}
      {modeFormation && (
        <div class="mirelo-bandeau mirelo-bandeau-formation" role="status" data-testid="bandeau-formation">
          <span>Mode formation — Données fictives isolées</span>
          <button type="button" class="mirelo-bouton" onClick={onQuitterFormation} data-testid="bouton-quitter-formation">
            Revenir au mode opérationnel
          </button>
        </div>
      )}
    </div>
  );
}

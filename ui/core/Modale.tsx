import type { ComponentChildren } from 'preact';
import { useEffect, useId, useRef } from 'preact/hooks';

// A modal dialog of the application, named by its title (or `nom`). The control marked
// `data-focus-initial` — always the harmless answer — takes the focus, so Enter never destroys
// anything by accident, and Escape gives that same answer.
export function Modale({
  titre,
  nom,
  testId,
  testIdVoile,
  onEchap,
  children,
}: {
  titre: string;
  nom?: string;
  testId: string;
  testIdVoile?: string;
  onEchap: () => void;
  children: ComponentChildren;
}) {
  const idTitre = useId();
  const boite = useRef<HTMLDivElement>(null);
  useEffect(() => boite.current?.querySelector<HTMLElement>('[data-focus-initial]')?.focus(), []);
  return (
    <div class="mirelo-voile" data-testid={testIdVoile}>
      <div
        ref={boite}
        class="mirelo-modale"
        role="dialog"
        aria-modal="true"
        aria-label={nom}
        aria-labelledby={nom ? undefined : idTitre}
        data-testid={testId}
        onKeyDown={(e) => {
          if (e.key === 'Escape') onEchap();
        }}
      >
        <h2 id={idTitre}>{titre}</h2>
        {children}
      </div>
    </div>
  );
}

// Screens whose content comes with later work: their title and an honest line, nothing that pretends to work.
export function EcranEnAttente({ titre, testId }: { titre: string; testId: string }) {
  return (
    <section class="mirelo-carte mirelo-ecran-attente" data-testid={testId} aria-labelledby={`${testId}-titre`}>
      <h1 id={`${testId}-titre`}>{titre}</h1>
      <p>Cet écran arrive dans une prochaine version de l'application.</p>
    </section>
  );
}

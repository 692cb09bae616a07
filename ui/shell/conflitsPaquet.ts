// The package conflicts waiting to be settled. "Reporter" hides them: they stay queued (and stored)
// until resolved, and the team screen shows them again. Those kept from an earlier run wait there too;
// those that arrive while the application runs (a package just imported) show at once.
import type { RefObject } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { type ConflitSync, ecouterConflits, lireConflits } from '../backup';

export function useConflitsPaquet(demarre: RefObject<boolean>) {
  const [conflits, setConflits] = useState<readonly ConflitSync[]>(lireConflits);
  const [reportes, setReportes] = useState(true);
  const reportesRef = useRef(reportes);
  reportesRef.current = reportes;
  const vus = useRef(conflits);
  useEffect(
    () =>
      ecouterConflits((suivante) => {
        if (demarre.current && suivante.some((c) => !vus.current.includes(c))) setReportes(false);
        vus.current = suivante;
        setConflits(suivante);
      }),
    [],
  );
  return {
    conflits,
    /** The conflicts the dialog shows now. */
    affiches: reportes ? [] : conflits,
    /** Some are queued and not put off: the back button closes their dialog first. */
    enAttente: () => !reportesRef.current && lireConflits().length > 0,
    reporter: () => setReportes(true),
    montrer: () => setReportes(false),
  };
}

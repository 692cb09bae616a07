// The UI's only source of the current time, so tests can fix it.

type SourceHorloge = () => Date | number;

let source: SourceHorloge | null = null;

/** Current time; a fresh Date on every call, so callers may mutate it freely. */
export function maintenant(): Date {
  if (!source) return new Date();
  const instant = source();
  return new Date(typeof instant === 'number' ? instant : instant.getTime());
}

/** Fixes the clock to `fn` (a Date or milliseconds since 1970); null restores the real clock. */
export function fixerHorloge(fn: SourceHorloge | null): void {
  source = fn;
}

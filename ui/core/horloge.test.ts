import { afterEach, describe, expect, it } from 'vitest';
import { fixerHorloge, maintenant } from './horloge';

afterEach(() => fixerHorloge(null));

describe('horloge', () => {
  it('follows a fixed source given as a Date or as milliseconds, then the real clock again', () => {
    fixerHorloge(() => 1796091643055);
    expect(maintenant().getTime()).toBe(1796091643055);
    fixerHorloge(() => new Date(86_400_000));
    expect(maintenant().getTime()).toBe(86_400_000);

    fixerHorloge(null);
    const avant = Date.now();
    const t = maintenant().getTime();
    expect(t).toBeGreaterThanOrEqual(avant);
    expect(t).toBeLessThanOrEqual(Date.now());
  });

  it('hands out a copy, so a caller mutating it cannot move the fixed time', () => {
    const fixe = new Date(2026, 11, 1, 10, 0, 0);
    fixerHorloge(() => fixe);
    maintenant().setFullYear(1999);
    expect(maintenant().getFullYear()).toBe(2026);
    expect(fixe.getFullYear()).toBe(2026);
  });
});

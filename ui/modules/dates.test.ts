import { afterEach, describe, expect, it } from 'vitest';
import { fixerHorloge } from '../core/horloge';
import { aujourdhui } from './dates';

afterEach(() => fixerHorloge(null));

describe('aujourdhui', () => {
  it.each([
    [new Date(2026, 0, 5, 0, 0, 0), '05/01/2026'],
    [new Date(2026, 11, 31, 23, 59, 59, 999), '31/12/2026'],
    [new Date(2027, 8, 9, 12, 0), '09/09/2027'],
  ])('gives the local calendar date of %s as JJ/MM/AAAA', (instant, attendu) => {
    fixerHorloge(() => instant);
    expect(aujourdhui()).toBe(attendu);
  });
});

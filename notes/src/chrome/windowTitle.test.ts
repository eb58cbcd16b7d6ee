import { describe, expect, it } from 'vitest';
import { shownTitle } from './windowTitle';

describe('the title bar', () => {
  it.each<[string, string]>([
    ['Plan — Vellumry', 'Plan'],
    ['Plan—Vellumry', 'Plan'],
    ['Vellumry — Locked', 'Locked'],
    ['Vellumry', 'Vellumry'],
    ['Your notebook — Vellumry', 'Your notebook'],
  ])('shown title of %j', (title, shown) => {
    expect(shownTitle(title)).toBe(shown);
  });
});

// The window title as the notebook window's own title bar shows it.

/** The shown title of the title bar: the note's title without the product suffix or prefix. */
export function shownTitle(title: string): string {
  const suffix = /\s*—\s*Vellumry$/u;
  if (suffix.test(title)) return title.replace(suffix, '');
  return title.replace(/^Vellumry\s*—\s*/u, '');
}

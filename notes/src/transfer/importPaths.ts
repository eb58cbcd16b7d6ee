// How an imported file's path is read: backslashes count as "/", empty and "." parts drop
// away, a part starting with "." or named "__MACOSX" hides the file, and a ".." part leads
// out of the archive.

export function pathParts(path: string): string[] {
  return path
    .replace(/\\/g, '/')
    .split('/')
    .filter((part) => part !== '' && part !== '.');
}

export function isMarkdownPath(path: string): boolean {
  return /\.(?:md|markdown)$/i.test(path);
}

/** Whether the path climbs out of where it was found, as an archive entry named "../x.md" does. */
export function leavesRoot(parts: readonly string[]): boolean {
  return parts.includes('..');
}

export function isHiddenPath(parts: readonly string[]): boolean {
  return parts.some((part) => part.startsWith('.') || part === '__MACOSX');
}

/** Whether a picked or archived file is read at all. */
export function isReadableMarkdown(path: string): boolean {
  return isMarkdownPath(path) && !isHiddenPath(pathParts(path));
}

// How an imported file's path is read: backslashes count as "/", empty and "." parts drop
// away, and a part starting with "." or named "__MACOSX" hides the file.

export function pathParts(path: string): string[] {
  return path
    .replace(/\\/g, '/')
    .split('/')
    .filter((part) => part !== '' && part !== '.');
}

export function isMarkdownPath(path: string): boolean {
  return /\.(?:md|markdown)$/i.test(path);
}

export function isHiddenPath(parts: readonly string[]): boolean {
  return parts.some((part) => part.startsWith('.') || part === '__MACOSX');
}

/** Whether a picked or archived file is read at all. */
export function isReadableMarkdown(path: string): boolean {
  return isMarkdownPath(path) && !isHiddenPath(pathParts(path));
}

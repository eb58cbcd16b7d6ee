// The notebook's note files on disk, as the end-to-end tests look for what the program wrote.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

// Every file below the folder, at any depth.
export function filesBelow(folder) {
  const found = [];
  const stack = [folder];
  while (stack.length) {
    const current = stack.pop();
    for (const entry of readdirSync(current, { withFileTypes: true })) {
      const path = join(current, entry.name);
      if (entry.isDirectory()) stack.push(path);
      else if (entry.isFile()) found.push(path);
    }
  }
  return found;
}

// Every Markdown file below the folder, at any depth.
export function markdownFiles(folder) {
  return filesBelow(folder).filter((path) => path.endsWith('.md'));
}

// The first note file holding the text, or undefined.
export function noteFileWith(folder, text) {
  return markdownFiles(folder).find((path) => readFileSync(path, 'utf8').includes(text));
}

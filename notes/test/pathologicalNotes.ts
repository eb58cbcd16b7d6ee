// Notes whose Markdown makes a parser's cost grow faster than the text: containers nested
// deep, each delimiter repeated, many links and tags, and notes near the size limit. Shared
// by the unit table (src/workspace/pathologicalNotes.test.ts) and the benchmark
// (bench/pathological-notes.mjs), which opens each in the real program.

export interface PathologicalNote {
  name: string;
  body: string;
}

/** About the size of the note that first froze the window: 70,000 characters. */
const SIZE = 70_000;
/** Near the 500,000-character limit of a note. */
const NEAR_LIMIT = 490_000;

/** `unit` repeated to `size` characters, then `end`. */
const run = (unit: string, size = SIZE, end = ' x') => unit.repeat(Math.floor(size / unit.length)) + end;

/** Lines made by `line(i)` until `size` characters. */
function lines(line: (index: number) => string, size = SIZE): string {
  const out: string[] = [];
  let length = 0;
  for (let index = 0; length < size; index += 1) {
    const next = line(index);
    out.push(next);
    length += next.length + 1;
  }
  return out.join('\n') + '\n';
}

/** About `size` characters of what notes hold, cut into blocks as notes are. */
function ordinary(size: number): string {
  return lines(
    (i) =>
      [
        `## Section ${i}\n`,
        `Some *text* with a [[Note ${i}|link]], a #tag${i % 50} and **bold** words plus [a site](https://example.org/${i}).\n`,
        `- [ ] task ${i}\n- [x] done ${i}\n  - nested ${i}\n`,
        `> [!tip] Hint ${i}\n> keep going\n`,
        `| a | b |\n|---|---|\n| ${i} | ${i * 2} |\n`,
      ].join('\n'),
    size,
  );
}

/** `count` steps, each a line and a diagram of three lines, with no blank line between. */
const diagrams = (count: number) => Array.from({ length: count }, (_, i) => `Step ${i}\n\`\`\`mermaid\ngraph LR; A-->B\n\`\`\`\n`).join('');

/** A table of `rows` rows and `columns` columns. */
function table(rows: number, columns: number): string {
  const row = (cell: (column: number) => string) => `| ${Array.from({ length: columns }, (_, c) => cell(c)).join(' | ')} |\n`;
  let text = row((c) => `h${c}`) + row(() => '---');
  for (let r = 0; r < rows; r += 1) text += row((c) => `${r}.${c}`);
  return text;
}

const DELIMITERS = ['*', '_', '[', ']', '`', '~', '<', '!'];

export const PATHOLOGICAL_NOTES: readonly PathologicalNote[] = [
  // Containers, one line each, and nested by indentation line after line.
  { name: 'block quotes "> " nested', body: run('>') },
  { name: 'block quotes "> > " nested', body: run('> ') },
  { name: 'bullet items nested', body: run('- ') },
  { name: 'star items nested', body: run('* ') },
  { name: 'ordered items nested', body: run('1. ') },
  { name: 'quotes and items nested', body: run('> - ') },
  { name: 'items nested by indentation', body: lines((i) => `${'  '.repeat(i % 400)}- item ${i}`) },
  // Each delimiter as one run, and each between letters.
  ...DELIMITERS.map((delimiter) => ({ name: `"${delimiter}" repeated`, body: run(delimiter) })),
  ...DELIMITERS.map((delimiter) => ({ name: `"${delimiter}a " repeated`, body: run(`${delimiter}a `) })),
  { name: 'brackets opened then closed', body: '['.repeat(SIZE / 2) + ']'.repeat(SIZE / 2) },
  { name: 'links left open', body: run('[a](') },
  { name: 'emphasis markers mixed', body: run('*_') },
  { name: 'emphasis closers', body: run('a*') },
  { name: 'code spans', body: run('`a` ') },
  // Links and tags: in one paragraph, one a line, one an item.
  { name: 'wiki links in one paragraph', body: run('[[Note]] ') },
  { name: 'wiki links one a line', body: lines((i) => `[[Note ${i}]]`) },
  { name: 'wiki links one an item, near the limit', body: lines((i) => `- [[Note ${i}]] and [[Other ${i}]]`, NEAR_LIMIT) },
  { name: 'tags in one paragraph', body: run('#tag ') },
  // Near the size limit.
  { name: 'block quotes nested, near the limit', body: run('>', NEAR_LIMIT) },
  { name: 'emphasis markers mixed, near the limit', body: run('*_', NEAR_LIMIT) },
  { name: 'one paragraph of lines, near the limit', body: lines((i) => `line ${i} with some words`, NEAR_LIMIT) },
  { name: 'ordinary note, near the limit', body: ordinary(NEAR_LIMIT) },
  // Many blocks of one kind, and characters no note should hold.
  { name: 'many small diagrams, 300', body: diagrams(300) },
  { name: 'many small diagrams, 5,000', body: diagrams(5_000) },
  { name: 'text with NUL characters, near the limit', body: lines((i) => `line ${i}\0with\0NUL\0characters`, 480_000) },
  { name: 'table of 20,000 rows', body: table(20_000, 2) },
  { name: 'table of 4,000 columns', body: table(3, 4_000) },
];

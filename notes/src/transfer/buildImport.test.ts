import { describe, expect, it } from 'vitest';
import { newNote } from '../model/noteEdits';
import type { Note } from '../model/types';
import { buildImport, importSummary } from './buildImport';
import type { ImportFile } from './readImport';

const md = (path: string, text: string): ImportFile => ({ path, size: new TextEncoder().encode(text).length, text });
const skipped = (path: string, size: number): ImportFile => ({ path, size, text: null });

function notebookOf(count: number): Note[] {
  return Array.from({ length: count }, (_, i) => newNote(`Existing ${i}`, 'Notes', `body ${i}`));
}

describe('buildImport and importSummary', () => {
  const cases: {
    name: string;
    files: ImportFile[];
    current?: Note[];
    summary: string;
    notes?: { title: string; folder: string; body?: string }[];
  }[] = [
    {
      name: 'a picked vault: settings skipped, its top folder dropped',
      files: [md('Vault/.obsidian/app.json', '{}'), md('Vault/Ideas/Plan.md', 'plan'), md('Vault/Tasks.md', 'tasks')],
      summary: 'Imported 2 notes into 2 folders.',
      notes: [
        { title: 'Plan', folder: 'Ideas' },
        { title: 'Tasks', folder: 'Notes' },
      ],
    },
    {
      name: 'the notebook fills up at 10,000 notes, trash included',
      files: ['a', 'b', 'c', 'd', 'e'].map((name) => md(`${name}.md`, name)),
      current: notebookOf(9_998),
      summary: 'Imported 2 notes. Skipped 3 past the 10,000-note limit.',
    },
    {
      name: 'attachments before oversize files; nothing imported',
      files: [skipped('Big.md', 600_000), skipped('photo.png', 1_000)],
      summary:
        'No new notes were imported. Skipped 1 attachment (images and other files are not imported yet), 1 over the 500 KB note limit.',
    },
    {
      name: 'a byte-order mark goes, foreign front matter stays',
      files: [md('a.md', '\uFEFF# Hello'), md('b.md', '---\ntags: [x]\n---\nBody')],
      summary: 'Imported 2 notes.',
      notes: [
        { title: 'a', folder: 'Notes', body: '# Hello' },
        { title: 'b', folder: 'Notes', body: '---\ntags: [x]\n---\nBody' },
      ],
    },
    {
      name: 'duplicates in any letter case, against the import and the live notes',
      files: [md('Ideas/Plan.md', 'Same'), md('ideas/PLAN.md', 'same'), md('Old.md', 'old')],
      current: [{ ...newNote('old', 'notes', 'OLD') }, { ...newNote('Gone', 'Notes', 'x'), deletedAt: 1 }],
      summary: 'Imported 1 note. Skipped 2 already in your notebook.',
    },
    {
      name: 'a trashed note is no duplicate',
      files: [md('Gone.md', 'x')],
      current: [{ ...newNote('Gone', 'Notes', 'x'), deletedAt: 1 }],
      summary: 'Imported 1 note.',
    },
    {
      name: '".markdown" is stripped from titles like ".md"',
      files: [md('Plan.markdown', 'p'), md('Road.MD', 'r')],
      summary: 'Imported 2 notes.',
      notes: [
        { title: 'Plan', folder: 'Notes' },
        { title: 'Road', folder: 'Notes' },
      ],
    },
    {
      name: 'text over 500,000 bytes in UTF-8 is too large even when the size says otherwise',
      files: [{ path: 'wide.md', size: 10, text: 'é'.repeat(250_001) }, md('ok.md', 'fine')],
      summary: 'Imported 1 note. Skipped 1 over the 500 KB note limit.',
    },
    {
      name: 'hidden files and empty paths are never reported',
      files: [md('.DS_Store', 'x'), md('__MACOSX/a.md', 'x'), md('/', 'x')],
      summary: 'No new notes were imported.',
    },
  ];

  it.each(cases)('$name', ({ files, current = [], summary, notes }) => {
    const result = buildImport(files, current);
    expect(importSummary(result)).toBe(summary);
    if (notes) {
      expect(
        result.notes.map((note) => ({
          title: note.title,
          folder: note.folder,
          ...(notes[0].body !== undefined ? { body: note.body } : {}),
        })),
      ).toEqual(notes);
    }
  });

  it('groups thousands in the count', () => {
    const files = Array.from({ length: 1_200 }, (_, i) => md(`n${i}.md`, `${i}`));
    expect(importSummary(buildImport(files, []))).toBe('Imported 1,200 notes.');
  });
});

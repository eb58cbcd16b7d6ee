import { unzipSync } from 'fflate';
import { describe, expect, it, vi } from 'vitest';
import { newNote } from '../model/noteEdits';
import { welcomeNotebook } from '../model/welcome';
import { buildImport, importSummary } from './buildImport';
import { EXPORTED, exportEntryName, exportNotebook, notebookArchive } from './exportNotebook';

describe('exportNotebook', () => {
  it('writes the live notes, and importing the archive back gives only duplicates', () => {
    const notes = [...welcomeNotebook().notes, { ...newNote('Thrown away', 'Notes', 'gone'), deletedAt: 5 }];
    const entries = unzipSync(notebookArchive(notes));
    const live = notes.filter((note) => note.deletedAt === null);
    expect(Object.keys(entries).sort()).toEqual(live.map(exportEntryName).sort());
    const decoder = new TextDecoder();
    const files = Object.entries(entries).map(([path, bytes]) => ({ path, size: bytes.length, text: decoder.decode(bytes) }));
    const result = buildImport(files, notes);
    expect(result.notes).toEqual([]);
    expect(importSummary(result)).toBe(`No new notes were imported. Skipped ${live.length} already in your notebook.`);
  });

  it('names entries by folder, a safe title and the id', () => {
    const note = { ...newNote('a/b:c?', 'Work/2026', ''), id: '12345678-aaaa-4aaa-8aaa-123456789abc' };
    expect(exportEntryName(note)).toBe('Work-2026/a-b-c--12345678.md');
    expect(exportEntryName({ ...note, title: '' })).toBe('Work-2026/Untitled-12345678.md');
  });

  it('reports a note it cannot write instead of claiming success', () => {
    const toast = vi.fn();
    exportNotebook([{ ...newNote('Far future'), createdAt: 8_640_000_000_000_001 }], toast);
    expect(toast).toHaveBeenCalledTimes(1);
    expect(toast.mock.calls[0][0]).not.toBe(EXPORTED);
    expect(toast.mock.calls[0][0]).toMatch(/invalid/i);
  });
});

// Notebooks for the browser tests and a page that fails its test on any uncaught error.

import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import type { Note, NotebookDocument } from '../../src/model/types';
import { openPage, pageErrors, type OpenOptions, type Session } from './harness';

export function note(index: number, changes: Partial<Note> = {}): Note {
  return {
    id: `11111111-2222-4333-8444-${String(index).padStart(12, '0')}`,
    editId: `e${index}`,
    title: `Note ${index}`,
    folder: 'Notes',
    body: '',
    favorite: false,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000 + index,
    deletedAt: null,
    ...changes,
  };
}

/** A notebook showing its first note in the given view. */
export function notebook(notes: Note[], settings: Record<string, unknown> = {}): NotebookDocument {
  return {
    notes,
    settings: { selectedId: notes[0]?.id ?? null, view: 'read', ...settings },
  } as unknown as NotebookDocument;
}

export async function withPage(session: Session, options: OpenOptions, run: (page: Page) => Promise<void>) {
  const page = await openPage(session, options);
  try {
    await run(page);
    expect(pageErrors(page)).toEqual([]);
  } finally {
    await page.close();
  }
}

export const lastSavedBody = (page: Page, index = 0) => page.evaluate((at) => window.__fake.saves.at(-1)?.notes[at]?.body, index);

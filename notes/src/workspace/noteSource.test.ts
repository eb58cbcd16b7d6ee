import { describe, expect, it, vi } from 'vitest';
import { newNote } from '../model/noteEdits';
import { createNoteSource } from './noteSource';

describe('note source', () => {
  it('answers the newest note by id and tells its subscribers of each change until they leave', () => {
    const source = createNoteSource();
    const first = newNote('One', 'Notes');
    const listener = vi.fn();
    const stop = source.subscribe(listener);
    expect(source.note(first.id)).toBeUndefined();

    source.publish([first]);
    expect(source.note(first.id)).toBe(first);
    const edited = { ...first, body: 'changed' };
    source.publish([edited]);
    expect(source.note(first.id)).toBe(edited);
    expect(listener).toHaveBeenCalledTimes(2);

    stop();
    source.publish([]);
    expect(listener).toHaveBeenCalledTimes(2);
    expect(source.note(first.id)).toBeUndefined();
  });
});

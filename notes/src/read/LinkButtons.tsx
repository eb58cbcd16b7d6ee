// Wiki links and tags in the read view: buttons that navigate inside the notebook, each
// with a card previewing the note or the notes behind it.

import { useContext, type ReactNode } from 'react';
import { findLinkedNote, noteExcerpt, tagsOfNote } from '../model/noteText';
import type { Note } from '../model/types';
import { HoverAnchor } from './HoverAnchor';
import { ReadContext } from './readContext';

const EXCERPT_UNITS = 180;
const LISTED_TITLES = 5;

const DAY = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', year: 'numeric' });

function editedDay(time: number): string {
  return DAY.format(new Date(time));
}

/** Built only while shown: a long note holds thousands of links, and most cards are never seen. */
export function NoteCard({ note, target }: { note: Note | undefined; target: string }) {
  if (!note) {
    return (
      <>
        <strong>{target}</strong>
        <span className="hover-card-excerpt">No note with this name yet. Click to create it.</span>
      </>
    );
  }
  const excerpt = noteExcerpt(note, EXCERPT_UNITS);
  return (
    <>
      <strong>{note.title}</strong>
      <small>
        {note.folder} · Edited {editedDay(note.updatedAt)}
      </small>
      <span className="hover-card-excerpt">{excerpt || 'This note is empty.'}</span>
    </>
  );
}

export function WikiLinkButton({ target, children }: { target: string; children: ReactNode }) {
  const { notes, onLink } = useContext(ReadContext);
  const note = findLinkedNote(notes, target);
  return (
    <HoverAnchor
      className={note ? 'wiki-link' : 'wiki-link missing'}
      card={() => <NoteCard note={note} target={target} />}
      onClick={() => onLink(target)}
    >
      {children}
    </HoverAnchor>
  );
}

// Notes by tag, built once per notes array: a note with many tags would otherwise walk
// every note once for each of its tag buttons.
const notesByTag = new WeakMap<readonly Note[], Map<string, Note[]>>();

function taggedNotes(notes: readonly Note[], tag: string): readonly Note[] {
  let index = notesByTag.get(notes);
  if (!index) {
    index = new Map();
    for (const note of notes) {
      for (const name of new Set(tagsOfNote(note))) {
        const list = index.get(name);
        if (list) list.push(note);
        else index.set(name, [note]);
      }
    }
    notesByTag.set(notes, index);
  }
  return index.get(tag) ?? [];
}

/** Built only while shown: a tag's notes are the whole notebook's, so a render must not walk it. */
export function TagCard({ notes, tag }: { notes: readonly Note[]; tag: string }) {
  const tagged = taggedNotes(notes, tag);
  const count = tagged.length;
  return (
    <>
      <strong>#{tag}</strong>
      <small>{count === 1 ? '1 note' : `${count} notes`} with this tag</small>
      {tagged.slice(0, LISTED_TITLES).map((note) => (
        <span className="hover-card-item" key={note.id}>
          {note.title}
        </span>
      ))}
      {count > LISTED_TITLES && <span className="hover-card-item more">and {count - LISTED_TITLES} more</span>}
      <span className="hover-card-hint">Click to see all of them</span>
    </>
  );
}

export function TagButton({ tag }: { tag: string }) {
  const { notes, onTag } = useContext(ReadContext);
  return (
    <HoverAnchor
      className="tag-link"
      label={`Show notes tagged #${tag}`}
      card={() => <TagCard notes={notes} tag={tag} />}
      onClick={() => onTag(tag)}
    >
      {`#${tag}`}
    </HoverAnchor>
  );
}

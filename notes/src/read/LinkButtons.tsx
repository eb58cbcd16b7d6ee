// Wiki links and tags in the read view: buttons that navigate inside the notebook, each
// with a card previewing the note or the notes behind it.

import { useContext, type ReactNode } from 'react';
import { findLinkedNote, notePlainText, tagsOfNote } from '../model/notes';
import { HoverAnchor } from './HoverAnchor';
import { ReadContext } from './readContext';

const EXCERPT_UNITS = 180;
const LISTED_TITLES = 5;

function editedDay(time: number): string {
  return new Date(time).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
}

export function WikiLinkButton({ target, children }: { target: string; children: ReactNode }) {
  const { notes, onLink } = useContext(ReadContext);
  const note = findLinkedNote(notes, target);
  const excerpt = note ? notePlainText(note).slice(0, EXCERPT_UNITS) : '';
  const card = note ? (
    <>
      <strong>{note.title}</strong>
      <small>
        {note.folder} · Edited {editedDay(note.updatedAt)}
      </small>
      <span className="hover-card-excerpt">{excerpt || 'This note is empty.'}</span>
    </>
  ) : (
    <>
      <strong>{target}</strong>
      <span className="hover-card-excerpt">No note with this name yet. Click to create it.</span>
    </>
  );
  return (
    <HoverAnchor className={note ? 'wiki-link' : 'wiki-link missing'} card={card} onClick={() => onLink(target)}>
      {children}
    </HoverAnchor>
  );
}

export function TagButton({ tag }: { tag: string }) {
  const { notes, onTag } = useContext(ReadContext);
  const tagged = notes.filter((note) => tagsOfNote(note).includes(tag));
  const count = tagged.length;
  const card = (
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
  return (
    <HoverAnchor className="tag-link" label={`Show notes tagged #${tag}`} card={card} onClick={() => onTag(tag)}>
      #{tag}
    </HoverAnchor>
  );
}

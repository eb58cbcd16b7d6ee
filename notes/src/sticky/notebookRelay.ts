// The notebook window's side of the sticky relay: which notes have sticky windows, when a
// note is sent to its window, how an edit coming back is merged, and when a window is
// forgotten because its note is gone. No React here; useStickyRelay ties it to the workspace.

import type { StickiesBridge, StickyEdit, Unsubscribe } from '../bridge/types';
import type { Note, NotebookDocument } from '../model/types';
import { errorText } from '../store/notebookStore';
import { createPayloadSender } from './payloadSender';
import { isNoteGone, mergeStickyEdit, stickyPayload, stickyPayloadChanged, type SeenNote } from './relay';

export const OPEN_FAILED = 'Could not open a sticky note.';

interface StickyRelay {
  /** The seq of the last edit received from the window; 0 before the first. */
  ack: number;
  seen?: SeenNote;
  /** Where the note was last found in the notebook: most changes leave it there. */
  at: number;
}

export interface NotebookRelayHost {
  stickies: StickiesBridge;
  current(): NotebookDocument | null;
  change(update: (doc: NotebookDocument) => NotebookDocument): void;
  /** An edit in a sticky window is user activity, for the auto-lock. */
  touch(): void;
  reveal(id: string): void;
  showToast(text: string): void;
}

export interface NotebookRelay {
  track(id: string): void;
  relay(id: string, force?: boolean): void;
  /** Sends every tracked note that changed and forgets the windows of notes that are gone. */
  relayAll(): void;
  open(id: string): Promise<void>;
  restore(): Promise<void>;
  /** Subscribes to the three sticky events; the answer ends all three. */
  subscribe(): Unsubscribe;
  readonly tracked: ReadonlySet<string>;
}

export function createNotebookRelay(host: NotebookRelayHost): NotebookRelay {
  const { stickies } = host;
  const relays = new Map<string, StickyRelay>();
  const tracked = new Set<string>();
  const sender = createPayloadSender((id, payload) => stickies.send(id, payload));

  const track = (id: string) => {
    if (relays.has(id)) return;
    relays.set(id, { ack: 0, at: -1 });
    tracked.add(id);
  };

  const forget = (id: string) => {
    relays.delete(id);
    tracked.delete(id);
    sender.drop(id);
    stickies.forget(id).catch(() => undefined);
  };

  /** Built when the send goes out, from the newest notebook and ack. */
  const compose = (id: string) => () => {
    const doc = host.current();
    const relay = relays.get(id);
    const note = doc?.notes.find((candidate) => candidate.id === id);
    if (!doc || !relay || !note || note.deletedAt !== null) return null;
    const theme = doc.settings.theme;
    relay.seen = { title: note.title, body: note.body, theme };
    return stickyPayload(note, theme, relay.ack);
  };

  const relayNote = (id: string, note: Note | undefined, doc: NotebookDocument, force: boolean) => {
    const relay = relays.get(id);
    if (!relay) return;
    if (!note || note.deletedAt !== null) {
      forget(id);
      return;
    }
    if (!force && !stickyPayloadChanged(note, doc.settings.theme, relay.seen)) return;
    sender.request(id, compose(id));
  };

  const relay = (id: string, force = false) => {
    const doc = host.current();
    if (!doc) return;
    relayNote(
      id,
      doc.notes.find((note) => note.id === id),
      doc,
      force,
    );
  };

  const relayAll = () => {
    const doc = host.current();
    if (!doc || relays.size === 0) return;
    // Each note is looked for where it was last; the notebook is read once, and only when
    // some note has moved or gone.
    const found = new Map<string, Note>();
    const moved = new Set<string>();
    for (const [id, entry] of relays) {
      const note = doc.notes[entry.at];
      if (note?.id === id) found.set(id, note);
      else moved.add(id);
    }
    if (moved.size > 0) {
      doc.notes.forEach((note, at) => {
        if (!moved.has(note.id)) return;
        found.set(note.id, note);
        relays.get(note.id)!.at = at;
      });
    }
    for (const id of [...relays.keys()]) relayNote(id, found.get(id), doc, false);
  };

  const onEdit = (edit: StickyEdit) => {
    if (typeof edit?.id !== 'string') return;
    host.touch();
    track(edit.id);
    const entry = relays.get(edit.id)!;
    if (typeof edit.seq === 'number') entry.ack = edit.seq;
    let merged = false;
    let gone = false;
    host.change((doc) => {
      const next = mergeStickyEdit(doc, edit);
      merged = next !== doc;
      // A merged edit found its note live; only an edit left out needs the notebook read again.
      gone = !merged && isNoteGone(doc, edit.id);
      return next;
    });
    // The window already shows this text: do not send it back.
    if (merged && entry.seen) entry.seen = { ...entry.seen, body: edit.body };
    if (gone) relay(edit.id);
  };

  return {
    track,
    relay,
    relayAll,
    async open(id) {
      try {
        await stickies.open(id);
        track(id);
      } catch (error) {
        host.showToast(errorText(error, OPEN_FAILED));
      }
    },
    async restore() {
      try {
        const ids = await stickies.restore();
        if (Array.isArray(ids)) for (const id of ids) if (typeof id === 'string') track(id);
      } catch {
        // The windows stay listed natively; the next restore tries again.
      }
    },
    subscribe() {
      const ends = [
        stickies.onRequest((id) => {
          if (typeof id !== 'string') return;
          track(id);
          relay(id, true);
        }),
        stickies.onEdit(onEdit),
        stickies.onReveal((id) => {
          if (typeof id === 'string') host.reveal(id);
        }),
      ];
      return () => ends.forEach((end) => end());
    },
    tracked,
  };
}

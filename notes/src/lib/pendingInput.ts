// Input an editor has seen in the page but not taken in yet. The editors read typing from the
// changes the engine makes to their content, which they take in as a batch: before a save
// that must hold every key (a close, a reload, a lock, a sticky's last edit), each editor on
// the page takes in what it has seen first.

/** The event each mounted editor answers by taking in its pending input, synchronously. */
export const FLUSH_INPUT_EVENT = 'vellumry:flush-input';

/** Has every editor on the page take in the input it has seen. */
export function flushEditorInput(target: EventTarget = window): void {
  target.dispatchEvent(new Event(FLUSH_INPUT_EVENT));
}

/** The engine's reader of an editor view's content changes, as each editor library names it. */
interface ContentReader {
  flush(): unknown;
}

function readerOf(view: object, member: string): ContentReader | null {
  const reader = (view as Record<string, unknown>)[member];
  if (typeof reader !== 'object' || reader === null) return null;
  return typeof (reader as Partial<ContentReader>).flush === 'function' ? (reader as ContentReader) : null;
}

/**
 * Listens for FLUSH_INPUT_EVENT while mounted and takes in the view's pending content changes
 * through its reader (`member`: CodeMirror's "observer", ProseMirror's "domObserver"). An
 * editor library without that reader reads changes at once, and needs nothing. Answers the
 * unsubscribe.
 */
export function takeInputOnFlush(view: () => object | null, member: string, target: EventTarget = window): () => void {
  const flush = () => {
    const current = view();
    if (!current) return;
    try {
      readerOf(current, member)?.flush();
    } catch {
      // A view being destroyed has nothing left to take in.
    }
  };
  target.addEventListener(FLUSH_INPUT_EVENT, flush);
  return () => target.removeEventListener(FLUSH_INPUT_EVENT, flush);
}

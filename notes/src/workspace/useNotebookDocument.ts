// The open notebook document: loaded when the workspace appears, replaced by every change,
// and saved after each one through the store's write queue. A change of the selection alone
// is saved once the selection rests: typing in the palette or walking the list moves it at
// every key, and each save sends the whole notebook.

import { useCallback, useEffect, useRef, useState } from 'react';
import { isSelectionOnlyChange } from '../model/settings';
import type { DocumentUpdate, NotebookDocument } from '../model/types';
import { errorText, type NotebookStore } from '../store/notebookStore';
import { createNoteSource } from './noteSource';
import { SAVE_FAILED, SAVED, SAVING, saveFailureToast, type ShowToast } from './workspaceTypes';

/** How long the selection must rest before a change of it alone is saved. */
export const SELECTION_SAVE_DELAY_MS = 800;

/** Runs `run` once after the next paint, or after a short while where frames are not drawn. */
function afterPaint(run: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    run();
  };
  requestAnimationFrame(() => setTimeout(once, 0));
  // A hidden window draws no frames.
  setTimeout(once, 200);
}

export function useNotebookDocument(store: NotebookStore, showToast: ShowToast) {
  const [doc, setDoc] = useState<NotebookDocument | null>(null);
  const [loadError, setLoadError] = useState('');
  const [saveStatus, setSaveStatus] = useState(SAVED);
  const [notebookFolder, setNotebookFolder] = useState('');
  /** The newest document, ahead of the rendered one while a render is pending. */
  const latest = useRef<NotebookDocument | null>(null);
  /** Set while locking, updating or locked: nothing more is saved. */
  const suspended = useRef(false);
  const saveSeq = useRef(0);
  /** The document of the newest save asked for, and whether that save was written. */
  const lastSave = useRef<{ doc: NotebookDocument; written: Promise<boolean> } | null>(null);
  const [notes] = useState(createNoteSource);
  /** The pending save of a selection change; any other change saves it with itself. */
  const selectionTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const save = useCallback(
    (next: NotebookDocument) => {
      clearTimeout(selectionTimer.current);
      selectionTimer.current = undefined;
      if (suspended.current) return;
      saveSeq.current += 1;
      const seq = saveSeq.current;
      setSaveStatus(SAVING);
      const written = store.saveNotebook(next.notes, next.settings).then(
        () => {
          if (seq === saveSeq.current) setSaveStatus(SAVED);
          return true;
        },
        (error: unknown) => {
          setSaveStatus(SAVE_FAILED);
          showToast(saveFailureToast(errorText(error, 'The notebook could not be written')), 'failure');
          return false;
        },
      );
      lastSave.current = { doc: next, written };
    },
    [store, showToast],
  );

  /**
   * Before the window goes: answers true once the newest document is on disk, false when
   * its save failed (the failure is on screen). A failed earlier save is tried once more.
   * Locking, the update hand-off and a locked notebook write through the queue themselves.
   */
  const finishSaving = useCallback(async (): Promise<boolean> => {
    for (;;) {
      const newest = latest.current;
      if (!newest || suspended.current) {
        await store.idle();
        return true;
      }
      const last = lastSave.current;
      if (last?.doc === newest && (await last.written)) return true;
      // A change made while the earlier save was written is saved in the next round.
      if (latest.current !== newest) continue;
      save(newest);
      const written = lastSave.current!.written;
      if (!(await written)) return false;
      if (latest.current === newest) return true;
    }
  }, [store, save]);

  const show = useCallback(
    (next: NotebookDocument) => {
      latest.current = next;
      setDoc(next);
      notes.publish(next.notes);
    },
    [notes],
  );

  const replace = useCallback(
    (next: NotebookDocument) => {
      show(next);
      save(next);
    },
    [show, save],
  );

  /** Saves the newest document once the selection has rested, unless a save has taken it. */
  const saveSelectionLater = useCallback(() => {
    clearTimeout(selectionTimer.current);
    selectionTimer.current = setTimeout(() => {
      selectionTimer.current = undefined;
      const newest = latest.current;
      if (newest && lastSave.current?.doc !== newest) save(newest);
    }, SELECTION_SAVE_DELAY_MS);
  }, [save]);

  /**
   * Every change of the document: a new value, kept as the latest, and one queued save (a
   * change of the selection alone: one save once the selection rests).
   */
  const change = useCallback(
    (update: DocumentUpdate) => {
      const current = latest.current;
      if (!current) return;
      const next = update(current);
      if (next === current) return;
      if (isSelectionOnlyChange(current, next)) {
        show(next);
        saveSelectionLater();
      } else {
        replace(next);
      }
    },
    [show, replace, saveSelectionLater],
  );

  // Load when the workspace appears; release everything when it goes.
  useEffect(() => {
    let alive = true;
    suspended.current = false;
    store.loadNotebook().then(
      (loaded) => {
        if (!alive) return;
        show(loaded.doc);
        // A loaded document that differs from the disk is written once the first list has
        // painted: copying a large notebook for the bridge would otherwise hold the first
        // paint back. A change made before then saves the newer document itself, and this
        // save is then dropped.
        const seq = saveSeq.current;
        if (loaded.needsSave) {
          afterPaint(() => {
            if (alive && seq === saveSeq.current && latest.current) save(latest.current);
          });
        }
        if (loaded.notices.length > 0) showToast(loaded.notices.join(' '));
      },
      (error: unknown) => {
        if (alive) setLoadError(errorText(error, 'Your notebook could not be opened.'));
      },
    );
    store.notebookFolder().then(
      (folder) => {
        if (alive) setNotebookFolder(folder);
      },
      () => undefined,
    );
    return () => {
      alive = false;
      suspended.current = true;
      clearTimeout(selectionTimer.current);
    };
  }, [store, show, save, showToast]);

  const current = useCallback(() => latest.current, []);
  const setSuspended = useCallback((on: boolean) => {
    suspended.current = on;
  }, []);
  const isSuspended = useCallback(() => suspended.current, []);

  return {
    doc,
    loadError,
    saveStatus,
    notebookFolder,
    setNotebookFolder,
    notes,
    change,
    current,
    setSuspended,
    isSuspended,
    finishSaving,
  };
}

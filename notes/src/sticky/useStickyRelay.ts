// Ties the notebook side of the sticky relay to the workspace: subscribes while the workspace
// is shown, restores the open sticky windows once the notebook is loaded, and relays every
// change of the notes or the theme.

import { useEffect, useRef, useState } from 'react';
import type { NotebookDocument } from '../model/types';
import { createNotebookRelay, type NotebookRelay, type NotebookRelayHost } from './notebookRelay';
import { notebookBridge } from '../bridge/client';
import { flushEditorInput } from '../lib/pendingInput';

export type StickyRelayHost = Omit<NotebookRelayHost, 'stickies'>;

/**
 * Lets every sticky window send its last edit, which the relay merges on arrival; settles
 * (never rejects) once they all have, or once the native side stops waiting for them. The
 * native side first lets the keys typed so far reach the pages: those the editors have seen
 * are taken in before the caller reads the document.
 */
export async function flushStickyWindows(): Promise<void> {
  await notebookBridge()
    ?.stickies?.flush?.()
    .catch(() => null);
  flushEditorInput();
}

/** The relay, or null when the window offers no sticky notes. */
export function useStickyRelay(doc: NotebookDocument | null, host: StickyRelayHost): NotebookRelay | null {
  // Built once: the relay table outlives re-renders and goes with the workspace.
  const [relay] = useState(() => {
    const stickies = notebookBridge()?.stickies;
    return stickies ? createNotebookRelay({ ...host, stickies }) : null;
  });
  const restored = useRef(false);

  useEffect(() => relay?.subscribe(), [relay]);

  const loaded = doc !== null;
  useEffect(() => {
    if (!relay || !loaded || restored.current) return;
    restored.current = true;
    void relay.restore();
  }, [relay, loaded]);

  const notes = doc?.notes;
  const theme = doc?.settings.theme;
  useEffect(() => {
    if (notes) relay?.relayAll();
  }, [relay, notes, theme]);

  return relay;
}

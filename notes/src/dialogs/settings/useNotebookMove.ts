// Moving the notebook folder: the chosen folder, the move in progress and its error. The
// dialog host keeps this, so a chosen folder outlives closing the settings.

import { useCallback, useState } from 'react';
import type { NotebookMoveResult } from '../../bridge/types';
import type { NotebookDocument } from '../../model/types';
import { errorText } from '../../store/notebookStore';

/** The native side's folder operations, where the bridge offers them. */
export interface NotebookLocation {
  choose?(): Promise<string | null>;
  move?(doc: NotebookDocument | null): Promise<NotebookMoveResult>;
  reveal(): void;
}

export interface NotebookMove {
  chosen: string | null;
  moving: boolean;
  error: string;
  choose(): void;
  move(): void;
  cancel(): void;
}

export function useNotebookMove(
  location: NotebookLocation,
  current: () => NotebookDocument | null,
  moved: (root: string, encrypted: boolean) => void,
): NotebookMove {
  const [chosen, setChosen] = useState<string | null>(null);
  const [moving, setMoving] = useState(false);
  const [error, setError] = useState('');

  const choose = useCallback(() => {
    if (!location.choose) return;
    setError('');
    location.choose().then(
      (folder) => setChosen(folder ?? null),
      (failure: unknown) => setError(errorText(failure, 'Could not use that folder.')),
    );
  }, [location]);

  const move = useCallback(() => {
    if (!location.move || moving) return;
    setMoving(true);
    setError('');
    location
      .move(current())
      .then(
        (answer) => {
          setChosen(null);
          moved(answer.root, answer.encrypted);
        },
        (failure: unknown) => setError(errorText(failure, 'The notebook could not be moved.')),
      )
      .finally(() => setMoving(false));
  }, [location, moving, current, moved]);

  const cancel = useCallback(() => {
    setChosen(null);
    setError('');
  }, []);

  return { chosen, moving, error, choose, move, cancel };
}

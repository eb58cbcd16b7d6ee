// A task list's check box, tied to the task line in the note's source by the offset of its
// list item; ticking it asks the caller to flip that task.

import { useContext } from 'react';
import { taskAt } from '../model/noteText';
import { ListItemOffset, ReadContext } from './readContext';
import { taskLabel } from './taskLabel';

export function TaskBox({ checked }: { checked: boolean }) {
  const { body, prefix, onToggleTask } = useContext(ReadContext);
  const itemOffset = useContext(ListItemOffset);
  const offset = itemOffset === null ? null : itemOffset + prefix;
  const task = offset === null ? undefined : taskAt(body, offset);
  return (
    <input
      type="checkbox"
      checked={checked}
      disabled={!onToggleTask || !task}
      aria-label={taskLabel(task?.text ?? '')}
      onChange={() => {
        if (offset !== null) onToggleTask?.(offset);
      }}
    />
  );
}

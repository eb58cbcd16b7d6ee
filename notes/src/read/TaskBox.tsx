// A task list's check box, tied to the task line in the note's source by the offset of its
// list item; ticking it asks the caller to flip that task.

import { useContext } from 'react';
import { taskAt } from '../model/noteText';
import { ListItemOffset, ReadContext } from './readContext';

const LABEL_UNITS = 120;

export function taskLabel(text: string): string {
  const plain = text
    .replace(/\[\[([^\]|\n]+)(?:\|([^\]\n]+))?\]\]/g, (_, target: string, alias?: string) => alias ?? target)
    .replace(/[*_`~]/g, '')
    .slice(0, LABEL_UNITS);
  return plain === '' ? 'Done' : `Done: ${plain}`;
}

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

// The accessible name of a task box: "Done: " and the task's text as it reads.

const LABEL_UNITS = 120;

export function taskLabel(text: string): string {
  const plain = text
    .replace(/\[\[([^\]|\n]+)(?:\|([^\]\n]+))?\]\]/g, (_, target: string, alias?: string) => alias ?? target)
    .replace(/[*_`~]/g, '')
    .slice(0, LABEL_UNITS);
  return plain === '' ? 'Done' : `Done: ${plain}`;
}

// The small card under a web link that holds the cursor: its address, which opens in the browser.

import type { EditorView } from 'prosemirror-view';
import { marks } from './schema';

export interface TooltipPlacement {
  href: string;
  top: number;
  left: number;
}

export function linkAtHead(view: EditorView, box: HTMLElement | null): TooltipPlacement | null {
  const { selection } = view.state;
  if (!box || !selection.empty) return null;
  const link = marks.link.isInSet(selection.$head.marks());
  if (!link) return null;
  const coords = view.coordsAtPos(selection.head);
  const rect = box.getBoundingClientRect();
  return {
    href: link.attrs.href,
    top: coords.bottom - rect.top + 4,
    left: Math.max(0, Math.min(coords.left - rect.left, rect.width - 280)),
  };
}

export function LinkTooltip({ tooltip }: { tooltip: TooltipPlacement }) {
  return (
    <div className="wg-tooltip" style={{ top: tooltip.top, left: tooltip.left }}>
      <a href={tooltip.href} title="Open in the browser" rel="noopener noreferrer">
        {tooltip.href}
      </a>
    </div>
  );
}

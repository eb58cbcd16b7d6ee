// Draws only the rows near the visible part of its scroll container (the parent element),
// measuring each drawn row and estimating the rest.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLatest } from './useLatest';
import { drawnRows, itemHeights, prefixSums, rangeFor, widenForFocus, type Range } from './virtualRange';

interface VirtualListProps<T extends { id: string }> {
  items: readonly T[];
  render(item: T): ReactNode;
  estimate: number;
  overscan?: number;
}

export function VirtualList<T extends { id: string }>({ items, render, estimate, overscan = 900 }: VirtualListProps<T>) {
  const list = useRef<HTMLDivElement>(null);
  const [heights, setHeights] = useState<ReadonlyMap<string, number>>(() => new Map());
  const ids = useMemo(() => items.map((item) => item.id), [items]);
  const prefix = useMemo(() => prefixSums(itemHeights(ids, heights, estimate)), [ids, heights, estimate]);
  // The first range, before anything is measured: offset 0 and the window's height.
  const [range, setRange] = useState<Range>(() => rangeFor(prefix, 0, window.innerHeight, overscan));
  const lastWidth = useRef(0);
  const observer = useRef<ResizeObserver | null>(null);
  const observed = useRef(new Set<Element>());

  const readPrefix = useLatest(prefix);

  const storeRange = useCallback((next: Range) => {
    setRange((current) => (current.start === next.start && current.end === next.end ? current : next));
  }, []);

  const measureRange = useCallback(() => {
    const element = list.current;
    const container = element?.parentElement;
    if (!element || !container) return;
    const box = container.getBoundingClientRect();
    const border = parseFloat(getComputedStyle(container).borderTopWidth) || 0;
    const offset = box.top + border - element.getBoundingClientRect().top;
    storeRange(rangeFor(readPrefix(), offset, container.clientHeight, overscan));
  }, [overscan, storeRange, readPrefix]);

  useLayoutEffect(() => {
    measureRange();
  }, [prefix, measureRange]);

  useEffect(() => {
    const container = list.current?.parentElement;
    if (!container) return;
    const onScroll = () => measureRange();
    container.addEventListener('scroll', onScroll, { passive: true });
    const resize = new ResizeObserver(() => {
      const width = container.clientWidth;
      if (width !== 0 && width !== lastWidth.current) {
        // Rows re-wrap at a new width, so their measured heights no longer hold.
        if (lastWidth.current !== 0) setHeights(new Map());
        lastWidth.current = width;
      }
      measureRange();
    });
    resize.observe(container);
    return () => {
      container.removeEventListener('scroll', onScroll);
      resize.disconnect();
    };
  }, [measureRange]);

  useEffect(() => {
    const rows = new ResizeObserver((entries) => {
      setHeights((current) => {
        let changed: Map<string, number> | null = null;
        for (const entry of entries) {
          const id = (entry.target as HTMLElement).dataset.listId;
          if (!id) continue;
          const size = entry.borderBoxSize?.[0]?.blockSize ?? entry.target.getBoundingClientRect().height;
          if (!size || (changed ?? current).get(id) === size) continue;
          changed ??= new Map(current);
          changed.set(id, size);
        }
        return changed ?? current;
      });
    });
    observer.current = rows;
    const watched = observed.current;
    return () => {
      rows.disconnect();
      observer.current = null;
      watched.clear();
    };
  }, []);

  // Bring the watched rows in line with the rows present.
  useLayoutEffect(() => {
    const rows = observer.current;
    const element = list.current;
    if (!rows || !element) return;
    const present = new Set<Element>(element.querySelectorAll(':scope > [data-list-id]'));
    for (const row of observed.current) {
      if (!present.has(row)) {
        rows.unobserve(row);
        observed.current.delete(row);
      }
    }
    for (const row of present) {
      if (!observed.current.has(row)) {
        rows.observe(row);
        observed.current.add(row);
      }
    }
  });

  const onFocus = useCallback(
    (event: React.FocusEvent<HTMLDivElement>) => {
      const row = (event.target as HTMLElement).closest<HTMLElement>('[data-list-id]');
      const id = row?.dataset.listId;
      if (!id) return;
      const index = ids.indexOf(id);
      if (index < 0) return;
      setRange((current) => {
        const next = widenForFocus(current, index, ids.length);
        return next.start === current.start && next.end === current.end ? current : next;
      });
    },
    [ids],
  );

  const drawn = drawnRows(prefix, range);
  const rows: ReactNode[] = [];
  for (let i = drawn.start; i < drawn.end; i += 1) {
    const item = items[i];
    rows.push(
      <div key={item.id} data-list-id={item.id}>
        {render(item)}
      </div>,
    );
  }
  return (
    <div className="virtual-list" ref={list} onFocus={onFocus}>
      <div aria-hidden="true" style={{ height: drawn.before }} />
      {rows}
      <div aria-hidden="true" style={{ height: drawn.after }} />
    </div>
  );
}

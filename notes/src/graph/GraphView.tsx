// The link graph in place of the editor: a canvas with its toolbar (scope, filters,
// forces), a legend, and a note list for the keyboard. The canvas work is GraphEngine's.

import { List, Maximize2, SlidersHorizontal, Waypoints, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import '../theme/graph.css';
import { clampGraphPhysics } from '../model/settings';
import type { GraphPhysics, Note, Theme } from '../model/types';
import { IconButton } from '../ui/IconButton';
import { useLatest } from '../ui/useLatest';
import { GraphEngine } from './graphEngine';
import { GraphForces } from './GraphForces';
import { buildGraph } from './graphModel';
import { GraphNoteList } from './GraphNoteList';
import { PALETTES } from './graphDraw';
import { DEFAULT_FILTERS, DEFAULT_PHYSICS, type Graph, type GraphFilters } from './graphTypes';

export interface GraphViewProps {
  notes: readonly Note[];
  folders: readonly string[];
  theme: Theme;
  selectedId: string | null;
  local: boolean;
  savedPhysics: GraphPhysics;
  onPhysicsChange(physics: GraphPhysics): void;
  onOpen(id: string, stay: boolean): void;
  onOpenTitle(title: string): void;
  onTag(tag: string): void;
  onClose(): void;
}

const makeWorker = () => new Worker(new URL('./graph.worker.ts', import.meta.url), { type: 'module' });

const makePaintWorker = () => new Worker(new URL('./graphPaint.worker.ts', import.meta.url), { type: 'module' });

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function GraphView(props: GraphViewProps) {
  const { notes, folders, theme, selectedId, local, onClose } = props;
  const read = useLatest(props);
  const [filters, setFilters] = useState<GraphFilters>(() => ({
    ...DEFAULT_FILTERS,
    focus: local && selectedId !== null ? { id: selectedId, depth: 1 } : null,
  }));
  const [physics, setPhysics] = useState(() => clampGraphPhysics(props.savedPhysics));
  const unsaved = useRef(false);
  const readPhysics = useLatest(physics);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const labels = useRef<HTMLDivElement | null>(null);
  const listSearch = useRef<HTMLInputElement | null>(null);
  const lastFilters = useRef<GraphFilters | null>(null);

  const engine = useMemo(
    () =>
      new GraphEngine({
        makeWorker,
        makePaintWorker,
        open: (node, stay) => {
          const { onOpen, onTag, onOpenTitle } = read();
          if (node.kind === 'note') onOpen(node.id, stay);
          else if (node.kind === 'tag') onTag(node.title.slice(1));
          else onOpenTitle(node.title);
        },
      }),
    [read],
  );

  // Mount: the canvas, the resize observer and the wheel (not passive, so it can stop scrolling).
  useEffect(() => {
    const element = canvas.current!;
    engine.attach(element, labels.current!);
    const observer = new ResizeObserver(() => engine.resize());
    observer.observe(element.parentElement!);
    const wheel = (event: WheelEvent) => engine.wheel(event);
    element.addEventListener('wheel', wheel, { passive: false });
    return () => {
      observer.disconnect();
      element.removeEventListener('wheel', wheel);
      engine.dispose();
      if (unsaved.current) {
        unsaved.current = false;
        read().onPhysicsChange(readPhysics());
      }
    };
  }, [engine, read, readPhysics]);

  // A new model whenever the notes or the filters change, keeping the nodes' places.
  const graph: Graph = useMemo(() => buildGraph(notes, filters, engine.positions()), [notes, filters, engine]);
  useEffect(() => {
    // A filter change fits the view again.
    const refit = lastFilters.current !== filters;
    lastFilters.current = filters;
    engine.setModel(graph, readPhysics(), refit);
  }, [graph, filters, engine, readPhysics]);

  // The neighbourhood follows the selected note.
  const [followed, setFollowed] = useState(selectedId);
  if (followed !== selectedId) {
    setFollowed(selectedId);
    if (selectedId !== null && filters.focus && filters.focus.id !== selectedId) {
      setFilters({ ...filters, focus: { id: selectedId, depth: filters.focus.depth } });
    }
  }

  // Colours come from the style sheet, read again after a theme, folder or selection change.
  useEffect(() => {
    const style = getComputedStyle(canvas.current!);
    const background = style.getPropertyValue('--bg').trim() || '#14161a';
    const accent = style.getPropertyValue('--accent').trim() || '#85aed1';
    engine.setLook(theme, folders, selectedId, background, accent);
  }, [engine, theme, folders, selectedId, graph]);

  const changeFilters = (changes: Partial<GraphFilters>) => setFilters((current) => ({ ...current, ...changes }));
  const movePhysics = (next: GraphPhysics) => {
    setPhysics(next);
    unsaved.current = true;
    engine.setPhysics(next);
  };
  const commitPhysics = (next = physics) => {
    if (!unsaved.current) return;
    unsaved.current = false;
    props.onPhysicsChange(next);
  };
  const backToCanvas = () => canvas.current?.focus();

  const nodeCount = graph.nodes.length;
  const linkCount = graph.links.length;
  const selected = notes.find((note) => note.id === selectedId) ?? null;
  const shownFolders = useMemo(() => {
    const groups = new Set(graph.nodes.filter((node) => node.kind === 'note').map((node) => node.group));
    return folders.filter((folder) => groups.has(folder)).slice(0, 8);
  }, [graph, folders]);
  const palette = PALETTES[theme];

  const onKey = (event: React.KeyboardEvent) => {
    const pans: Record<string, [number, number]> = { ArrowLeft: [60, 0], ArrowUp: [0, 60], ArrowRight: [-60, 0], ArrowDown: [0, -60] };
    if (event.key === 'Escape') onClose();
    else if (event.key === '+' || event.key === '=') engine.zoomCentre(1.25);
    else if (event.key === '-') engine.zoomCentre(0.8);
    else if (event.key === '0') engine.refit();
    else if (pans[event.key]) engine.pan(...pans[event.key]);
    else return;
    event.preventDefault();
  };

  return (
    <>
      <section className="graph-view" aria-label="Graph view">
        <header className="graph-toolbar">
          <h2>
            <Waypoints size={17} />
            Graph
          </h2>
          <span className="graph-count">{`${plural(nodeCount, 'note')} · ${plural(linkCount, 'link')}`}</span>
          <div className="graph-scope" role="group" aria-label="Graph scope">
            <button type="button" aria-pressed={filters.focus === null} onClick={() => changeFilters({ focus: null })}>
              Whole notebook
            </button>
            <button
              type="button"
              aria-pressed={filters.focus !== null}
              disabled={selectedId === null}
              title={selected ? `Notes linked to ${selected.title}` : 'Open a note first'}
              onClick={() => selectedId !== null && changeFilters({ focus: { id: selectedId, depth: filters.focus?.depth ?? 1 } })}
            >
              Around this note
            </button>
          </div>
          {filters.focus && (
            <label className="graph-depth">
              Depth
              <select
                value={filters.focus.depth}
                onChange={(event) => changeFilters({ focus: { id: filters.focus!.id, depth: Number(event.currentTarget.value) } })}
              >
                {[1, 2, 3].map((depth) => (
                  <option key={depth} value={depth}>
                    {depth}
                  </option>
                ))}
              </select>
            </label>
          )}
          <span className="toolbar-spacer" />
          <details className="graph-filters">
            <summary>
              <SlidersHorizontal size={15} />
              Filters
            </summary>
            <div className="graph-filter-panel">
              <input
                type="search"
                className="text-field"
                placeholder="Filter by title"
                aria-label="Filter graph by title"
                maxLength={200}
                value={filters.query}
                onChange={(event) => changeFilters({ query: event.currentTarget.value })}
              />
              <label>
                Folder
                <select value={filters.folder ?? ''} onChange={(event) => changeFilters({ folder: event.currentTarget.value || null })}>
                  <option value="">All folders</option>
                  {folders.map((folder) => (
                    <option key={folder} value={folder}>
                      {folder}
                    </option>
                  ))}
                </select>
              </label>
              {(
                [
                  ['tags', 'Tags'],
                  ['missing', 'Unwritten links'],
                  ['orphans', 'Unlinked notes'],
                ] as const
              ).map(([key, label]) => (
                <label key={key}>
                  <input
                    type="checkbox"
                    checked={filters[key]}
                    onChange={(event) => changeFilters({ [key]: event.currentTarget.checked })}
                  />
                  {label}
                </label>
              ))}
            </div>
          </details>
          <details className="graph-filters graph-forces">
            <summary>Forces</summary>
            <GraphForces
              physics={physics}
              onMove={movePhysics}
              onCommit={() => commitPhysics()}
              onReset={() => {
                movePhysics({ ...DEFAULT_PHYSICS });
                commitPhysics({ ...DEFAULT_PHYSICS });
              }}
            />
          </details>
          <IconButton label="Browse graph notes" onClick={() => listSearch.current?.focus()}>
            <List size={16} />
          </IconButton>
          <button
            type="button"
            className="icon-button"
            title="Fit to view (0)"
            aria-label="Fit graph to view"
            onClick={() => engine.refit()}
          >
            <Maximize2 size={16} />
          </button>
          <button type="button" className="icon-button" title="Close graph (Esc)" aria-label="Close graph" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        {graph.truncated > 0 && (
          <p className="graph-notice" role="status">
            {`Showing the ${nodeCount} most connected notes. Filter by folder to see the other ${graph.truncated}.`}
          </p>
        )}
        <div className="graph-canvas-wrap">
          <canvas
            ref={canvas}
            tabIndex={0}
            role="img"
            aria-label={`Graph of ${nodeCount} notes and ${linkCount} links. Scroll or pinch to zoom, drag to move, use the note list to open notes.`}
            onPointerDown={(event) => engine.pointerDown(event.nativeEvent)}
            onPointerMove={(event) => engine.pointerMove(event.nativeEvent)}
            onPointerUp={(event) => engine.pointerUp(event.nativeEvent)}
            onPointerCancel={(event) => engine.pointerCancel(event.nativeEvent)}
            onLostPointerCapture={(event) => engine.pointerCancel(event.nativeEvent)}
            onPointerLeave={() => engine.pointerLeave()}
            onKeyDown={onKey}
          />
          <div className="graph-labels" ref={labels} aria-hidden="true" />
          {nodeCount === 0 && (
            <div className="graph-empty">
              <Waypoints size={28} />
              <p>{notes.length === 0 ? 'Your notes and their [[links]] will appear here.' : 'No notes match these filters.'}</p>
            </div>
          )}
          {shownFolders.length > 0 && (
            <ul className="graph-legend" aria-label="Folder colours">
              {shownFolders.map((folder) => (
                <li key={folder}>
                  <span className="swatch" style={{ background: palette.folders[folders.indexOf(folder) % 8] }} />
                  {folder}
                </li>
              ))}
              {filters.missing && (
                <li>
                  <span className="swatch hollow" style={{ borderColor: palette.missing }} />
                  Not written yet
                </li>
              )}
              {filters.tags && (
                <li>
                  <span className="swatch" style={{ background: palette.tag }} />
                  Tag
                </li>
              )}
            </ul>
          )}
          <p className="graph-hint">Scroll to zoom · drag to move · click to open · Ctrl+click to stay</p>
        </div>
      </section>
      <GraphNoteList
        graph={graph}
        search={listSearch}
        onFocusNode={(index) => engine.focusNode(index)}
        onOpen={(index) => engine.openNode(index)}
        onBack={backToCanvas}
      />
    </>
  );
}

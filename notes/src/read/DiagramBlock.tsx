// A fenced "mermaid" block drawn as a diagram, with its source one click away and shown
// in place of the drawing whenever it cannot be drawn.

import { useContext, useEffect, useRef, useState } from 'react';
import { DiagramQueueContext } from './diagramQueue';
import { DIAGRAM_ERROR, drawDiagram } from './drawDiagram';

export function DiagramBlock({ source }: { source: string }) {
  const figure = useRef<HTMLElement | null>(null);
  const canvas = useRef<HTMLDivElement | null>(null);
  const queue = useContext(DiagramQueueContext);
  const [showSource, setShowSource] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    const area = canvas.current;
    if (!area) return;
    // A render that finishes after the source changed or the block went away is dropped.
    let current = true;
    setError('');
    const draw = () =>
      drawDiagram(source).then(
        (drawing) => {
          if (current) area.replaceChildren(drawing);
        },
        () => {
          if (current) setError(DIAGRAM_ERROR);
        },
      );
    const drop = queue ? queue.add(figure.current!, draw) : (void draw(), () => {});
    return () => {
      current = false;
      drop();
      area.replaceChildren();
    };
  }, [source, queue]);

  const sourceShown = showSource || error !== '';
  return (
    <figure className="note-diagram" aria-label="Mermaid diagram" ref={figure}>
      <figcaption data-find-skip="">
        <span>Mermaid diagram</span>
        <button type="button" aria-expanded={sourceShown} onClick={() => setShowSource((shown) => !shown)}>
          {showSource ? 'Hide source' : 'Show source'}
        </button>
      </figcaption>
      <div className="diagram-canvas" ref={canvas} hidden={error !== ''} />
      {error !== '' && (
        <p className="diagram-error" role="status" data-find-skip="">
          {error}
        </p>
      )}
      {sourceShown && (
        <pre className="diagram-source">
          <code>{source}</code>
        </pre>
      )}
    </figure>
  );
}

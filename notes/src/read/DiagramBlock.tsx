// A fenced "mermaid" block drawn as a diagram, with its source one click away and shown
// in place of the drawing whenever it cannot be drawn.

import { useEffect, useRef, useState } from 'react';
import { DIAGRAM_ERROR, drawDiagram } from './drawDiagram';

export function DiagramBlock({ source }: { source: string }) {
  const canvas = useRef<HTMLDivElement | null>(null);
  const [showSource, setShowSource] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    const area = canvas.current;
    if (!area) return;
    // A render that finishes after the source changed or the block went away is dropped.
    let current = true;
    setError('');
    drawDiagram(source).then(
      (drawing) => {
        if (current) area.replaceChildren(drawing);
      },
      () => {
        if (current) setError(DIAGRAM_ERROR);
      },
    );
    return () => {
      current = false;
      area.replaceChildren();
    };
  }, [source]);

  const sourceShown = showSource || error !== '';
  return (
    <figure className="note-diagram" aria-label="Mermaid diagram">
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

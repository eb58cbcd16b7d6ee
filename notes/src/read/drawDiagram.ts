// Draws a Mermaid source into a cleaned SVG fragment. The libraries are loaded on first
// use, so they stay out of the start-up bundle.

export const DIAGRAM_ERROR = 'This diagram could not be rendered. Its Markdown source is safe below.';
export const MAX_DIAGRAM_SOURCE = 20_000;
export const MAX_DIAGRAM_EDGES = 400;
export const MAX_DIAGRAM_SVG = 1_000_000;

type Mermaid = (typeof import('mermaid'))['default'];
type Purifier = (typeof import('dompurify'))['default'];

let library: Promise<[Mermaid, Purifier]> | null = null;

function loadLibraries(): Promise<[Mermaid, Purifier]> {
  library ??= Promise.all([import('mermaid'), import('dompurify')]).then(([{ default: mermaid }, { default: purifier }]) => {
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: 'strict',
      // HTML labels are drawn in foreignObject, which the sanitiser removes with its text.
      htmlLabels: false,
      flowchart: { htmlLabels: false },
      maxEdges: MAX_DIAGRAM_EDGES,
      // Over its own limit Mermaid draws a notice instead of failing; ours is checked first.
      maxTextSize: MAX_DIAGRAM_SOURCE + 1,
      suppressErrorRendering: true,
      fontFamily: 'inherit',
      // Keys a diagram's own init block may not change.
      secure: ['secure', 'securityLevel', 'startOnLoad', 'maxTextSize', 'suppressErrorRendering', 'maxEdges', 'htmlLabels'],
    });
    return [mermaid, purifier];
  });
  return library;
}

let nextId = 0;

/** Resolves to the cleaned drawing, or rejects for any source it cannot draw within the limits. */
export async function drawDiagram(source: string): Promise<DocumentFragment> {
  if (source.length > MAX_DIAGRAM_SOURCE) throw new Error('diagram source too long');
  const [mermaid, purifier] = await loadLibraries();
  nextId += 1;
  const { svg } = await mermaid.render(`vellumry-diagram-${nextId}`, source);
  if (svg.length > MAX_DIAGRAM_SVG) throw new Error('diagram drawing too large');
  const drawing = purifier.sanitize(svg, {
    USE_PROFILES: { svg: true, svgFilters: true },
    FORBID_TAGS: ['a', 'image', 'foreignObject', 'script', 'style'],
    RETURN_DOM_FRAGMENT: true,
  });
  if (!drawing) throw new Error('diagram drawing was empty');
  return drawing;
}

// Before each commit React records the caret of a focused editable element as text offsets,
// walking the element's whole DOM, so that it can put the caret back should the element lose
// the focus during the commit. In the visual editor that walk runs over the whole note on every
// keystroke (the change report re-renders the workspace), while ProseMirror keeps and restores
// its own selection. React asks `contentEditable` whether an element is editable text; the
// editor's root answers so for the browser (its attribute is unchanged) but not for React.

const property = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'contentEditable');

/** Keeps React's per-commit selection walk off `root`; the browser still edits it as before. */
export function keepSelectionFromReact(root: HTMLElement): void {
  if (!property?.set) return;
  const set = property.set;
  Object.defineProperty(root, 'contentEditable', {
    configurable: true,
    get: () => 'inherit',
    set(value: string) {
      set.call(root, value);
    },
  });
}

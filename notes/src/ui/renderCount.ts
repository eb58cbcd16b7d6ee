// Counts the committed renders of the workspace panels, only when a benchmark or a browser
// test asked for it by setting `window.__vellumryRenders` before the page's scripts ran.
// Otherwise the hook is an empty function, chosen once when the module loads.

import { useEffect } from 'react';

declare global {
  interface Window {
    __vellumryRenders?: Record<string, number>;
  }
}

function useCountRenders(name: string): void {
  useEffect(() => {
    const counts = window.__vellumryRenders;
    if (counts) counts[name] = (counts[name] ?? 0) + 1;
  });
}

function useNoCount(_name: string): void {}

export const useRenderCount: (name: string) => void =
  typeof window !== 'undefined' && window.__vellumryRenders ? useCountRenders : useNoCount;

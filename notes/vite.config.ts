import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { createRequire } from 'node:module';

// A worker has no document: a package whose browser build decodes with the DOM takes its
// plain build there (Node's resolution picks it).
const WITHOUT_DOCUMENT = new Set(['decode-named-character-reference']);
const resolveLikeNode = createRequire(import.meta.url).resolve;

// The page is served from a custom scheme (vellumry://localhost/index.html), so every
// URL in the output must be relative. The brand icons live in the repository's public/.
export default defineConfig({
  base: './',
  publicDir: '../public',
  plugins: [react()],
  // The graph and read workers are modules of their own, so that they share code with the page.
  worker: {
    format: 'es',
    plugins: () => [
      {
        name: 'worker-without-document',
        enforce: 'pre',
        resolveId: (source: string) => (WITHOUT_DOCUMENT.has(source) ? resolveLikeNode(source) : null),
      },
    ],
  },
  build: {
    outDir: '../desktop-dist',
    emptyOutDir: true,
    // No inline scripts: the page's Content-Security-Policy forbids them.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    target: 'es2022',
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    // The limit only catches a hang: a test waits for its state, and on a loaded two-core
    // machine the heavy round trips take several times the default five seconds.
    testTimeout: 60_000,
  },
});

import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The page is served from a custom scheme (vellumry://localhost/index.html), so every
// URL in the output must be relative. The brand icons live in the repository's public/.
export default defineConfig({
  base: './',
  publicDir: '../public',
  plugins: [react()],
  // The graph worker is a module of its own, so that it can share the layout code with the page.
  worker: { format: 'es' },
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

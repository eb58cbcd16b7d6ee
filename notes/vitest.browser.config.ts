import { defineConfig } from 'vitest/config';

// Real-browser tests of the built page in desktop-dist (see scripts/ensure-build.mjs).
export default defineConfig({
  test: {
    include: ['test/browser/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});

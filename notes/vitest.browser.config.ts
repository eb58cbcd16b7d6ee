import { defineConfig } from 'vitest/config';

// Real-browser tests of the built page in desktop-dist (see scripts/ensure-build.mjs).
export default defineConfig({
  test: {
    include: ['test/browser/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // Polls wait for the page, not for a time: a slow machine only makes them take longer.
    expect: { poll: { timeout: 30_000, interval: 50 } },
  },
});

import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// Real-browser tests of the built page in desktop-dist (see scripts/ensure-build.mjs).
export default defineConfig({
  test: {
    include: ['test/browser/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Each file serves the page on a port of its own and starts its own Chromium with a fresh
    // profile, so files share nothing; a page spends much of its time waiting, so two files side
    // by side take three quarters of the time even on two cores.
    fileParallelism: true,
    maxWorkers: Math.max(2, availableParallelism() - 1),
    // Polls wait for the page, not for a time: a slow machine only makes them take longer.
    expect: { poll: { timeout: 30_000, interval: 50 } },
  },
});

import { defineConfig } from 'vitest/config';

// Browser tests: Debian's chromium through playwright-core against the real service (or the fixture).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 60_000,
    hookTimeout: 90_000,
    fileParallelism: false,
  },
});

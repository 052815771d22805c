import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/preact';
import { afterEach } from 'vitest';

afterEach(() => {
  cleanup();
  delete window.__NIMBREL_API_BASE__;
  delete window.__NIMBREL_TOKEN__;
  delete window.__NIMBREL_DESKTOP_CONFIG__;
  delete window.__NIMBREL_HOST__;
  delete window.__NIMBREL_HOST_INTERNALS__;
});

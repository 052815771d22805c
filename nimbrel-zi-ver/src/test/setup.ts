import '@testing-library/jest-dom/vitest';
import { act, cleanup } from '@testing-library/preact';
import { afterEach } from 'vitest';

afterEach(() => {
  // Preact runs effect cleanups of unmounted components after the next paint; inside act they run now,
  // before the file's last test can end and take the document away from them.
  act(() => cleanup());
  delete window.__NIMBREL_API_BASE__;
  delete window.__NIMBREL_TOKEN__;
  delete window.__NIMBREL_DESKTOP_CONFIG__;
  delete window.__NIMBREL_HOST__;
  delete window.__NIMBREL_HOST_INTERNALS__;
});

import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';
import { fileURLToPath } from 'node:url';
import { brotliSizes } from './scripts/brotli-sizes.ts';

// One HTML page, one module script and one stylesheet, all with content-hashed names.
export default defineConfig({
  base: '/',
  plugins: [preact(), brotliSizes()],
  resolve: {
    alias: {
      src: fileURLToPath(new URL('./src', import.meta.url)),
    },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      // The stylesheet carries the entry's name, like the script: index-<hash>.css.
      output: { assetFileNames: 'assets/index-[hash][extname]' },
    },
  },
});

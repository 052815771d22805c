import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import type { Plugin } from 'vite';

/** Budget of the finished UI: the embedded files' Brotli-compressed sizes. */
export const BUDGET = { script: 80_000, stylesheet: 6_788 } as const;

export function brotliSize(bytes: Uint8Array): number {
  return brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY },
  }).length;
}

/** Prints the Brotli-compressed size of the script bundle and of the stylesheet after each build. */
export function brotliSizes(): Plugin {
  let outDir = 'dist';
  return {
    name: 'nimbrel-brotli-sizes',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir;
    },
    writeBundle(_options, bundle) {
      const lines: string[] = [];
      for (const fileName of Object.keys(bundle).sort()) {
        const kind = fileName.endsWith('.js') ? 'script' : fileName.endsWith('.css') ? 'stylesheet' : null;
        if (!kind) continue;
        const bytes = readFileSync(join(outDir, fileName));
        const size = brotliSize(bytes);
        lines.push(
          `brotli ${kind.padEnd(10)} ${fileName}: ${size} bytes (raw ${bytes.length}; budget ${BUDGET[kind]})`,
        );
      }
      for (const line of lines) console.log(line);
    },
  };
}

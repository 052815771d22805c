// Bundles the service into dist/cli.js (or the file after --outfile). better-sqlite3 stays
// external (a native addon): an installed copy needs node_modules/{better-sqlite3,bindings,
// file-uri-to-path} in a directory above the bundle, as the checkout has.
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const at = process.argv.indexOf('--outfile');
const outfile = at >= 0 ? path.resolve(process.argv[at + 1]) : path.join(root, 'dist', 'cli.js');

await build({
  entryPoints: [path.join(root, 'src', 'cli.ts')],
  outfile,
  bundle: true,
  platform: 'node',
  format: 'esm',
  target: 'node20',
  external: ['better-sqlite3'],
  // Fastify and friends are CommonJS and call require() for Node's built-ins.
  banner: {
    js: "import { createRequire as __ziVerCreateRequire } from 'node:module'; const require = __ziVerCreateRequire(import.meta.url);",
  },
  logLevel: 'warning',
});

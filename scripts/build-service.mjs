// Bundles the service into dist/cli.js. better-sqlite3 stays external (it is a native addon);
// an installed copy needs node_modules/{better-sqlite3,bindings,file-uri-to-path} beside dist/.
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

await build({
  entryPoints: [path.join(root, 'src', 'cli.ts')],
  outfile: path.join(root, 'dist', 'cli.js'),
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

/** The test helpers' temporary HQs and fixtures are gone once a test file's process has ended. */
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { REPO_ROOT, scratchDir } from './helpers/service.ts';

// A test file in miniature: each helper makes its folder and puts something in it, then the file ends.
function testFile(ending: string): string {
  const helper = (relative: string) => JSON.stringify(path.join(REPO_ROOT, 'test', relative));
  return [
    `import fs from 'node:fs';`,
    `import { makeTempHq, scratchDir } from ${helper('helpers/service.ts')};`,
    `import { tempDir } from ${helper('engine/support.ts')};`,
    `import { makeFixture } from ${helper('operations/support.ts')};`,
    `const hq = makeTempHq();`,
    `fs.mkdirSync(hq, { recursive: true });`,
    `fs.writeFileSync(hq + '/note.md', 'kept until the end');`,
    `const dirs = [hq, tempDir(), makeFixture().dir, scratchDir()];`,
    `for (const dir of dirs.slice(1)) fs.writeFileSync(dir + '/x', '1');`,
    `console.log(JSON.stringify(dirs));`,
    ending,
  ].join('\n');
}

function runInTmp(script: string, tmp: string): Promise<{ code: number; stdout: string }> {
  const file = path.join(scratchDir('nimbrel-scratch-script-'), 'file.test.ts');
  fs.writeFileSync(file, script);
  return new Promise((resolve) => {
    execFile(
      process.execPath,
      ['--import', 'tsx', file],
      { cwd: REPO_ROOT, env: { ...process.env, TMPDIR: tmp } },
      (error, stdout) => resolve({ code: error ? Number(error.code ?? 1) : 0, stdout }),
    );
  });
}

describe('temporary folders of the test helpers', () => {
  const endings = [
    { name: 'passes', ending: '', code: 0 },
    { name: 'fails with an exception', ending: `throw new Error('boom');`, code: 1 },
    { name: 'exits at once', ending: 'process.exit(3);', code: 3 },
  ];
  for (const { name, ending, code } of endings) {
    it(`are removed when the file ${name}`, async () => {
      const tmp = scratchDir('nimbrel-scratch-tmp-');
      const run = await runInTmp(testFile(ending), tmp);
      assert.equal(run.code, code);
      const made = JSON.parse(run.stdout) as string[];
      assert.equal(made.length, 4);
      for (const dir of made) {
        assert.ok(dir.startsWith(tmp + path.sep), dir);
        assert.equal(fs.existsSync(dir), false, dir);
      }
      // Node.js and tsx keep caches of their own there; the helpers' folders all start with nimbrel-.
      assert.deepEqual(
        fs.readdirSync(tmp).filter((entry) => entry.startsWith('nimbrel-')),
        [],
      );
    });
  }
});

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { parseMarkdown } from '../../src/workspace/markdown-meta.ts';
import { scratchDir } from '../helpers/service.ts';

const FIXTURE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures', 'consolidate-forever.ts');

function filesUnder(folder: string): string[] {
  return fs
    .readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && entry.name.endsWith('.md') && !entry.name.startsWith('.'))
    .map((entry) => path.join(entry.parentPath, entry.name));
}

/** A page is whole when it lists as many sources as its front matter counts (up to the listed maximum). */
function assertWholePage(file: string): void {
  const text = fs.readFileSync(file, 'utf8');
  const { meta } = parseMarkdown(text);
  assert.ok(text.endsWith('\n'), `${file} ends mid-line`);
  if (meta.kind === 'brain_index') return;
  const listed = (/## Sources\n\n([\s\S]*?)(\n\n|$)/.exec(text)?.[1] ?? '')
    .split('\n')
    .filter((line) => line.startsWith('- memory/'));
  assert.equal(listed.length, Math.min(Number(meta.source_count), 50), `${file} is cut short`);
}

describe('a crash during consolidation', () => {
  it('leaves every page and patch whole after SIGKILL', async () => {
    const hq = scratchDir('nimbrel-crash-');
    for (const delay of [150, 420, 777]) {
      const child = spawn(process.execPath, ['--import', 'tsx', FIXTURE, hq], { stdio: ['ignore', 'pipe', 'inherit'] });
      await new Promise<void>((resolve) => child.stdout.once('data', () => resolve()));
      await new Promise((resolve) => setTimeout(resolve, delay));
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGKILL');
      await exited;
      const pages = filesUnder(path.join(hq, 'brain')).filter(
        (file) => !file.includes(`${path.sep}patches${path.sep}`),
      );
      assert.ok(pages.length >= 5);
      pages.forEach(assertWholePage);
      for (const patch of filesUnder(path.join(hq, 'brain', 'patches'))) {
        assert.match(fs.readFileSync(patch, 'utf8'), /\n~{4,}\n/, `${patch} is cut short`);
      }
    }
  });
});

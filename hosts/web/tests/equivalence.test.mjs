// The same script gives the same outputs on every build: the headless runner
// built natively and built with Emscripten (run under node) write the same
// bytes: dumps, texts, states, pictures, tone logs and the end screen.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

const scriptsDir = process.env.QX_SCRIPTS_DIR;
const scripts = readdirSync(scriptsDir).filter((name) => name.endsWith('.txt')).sort();

const builds = {
  native: [process.env.QX_HEADLESS_NATIVE],
  web: [process.execPath, '--no-experimental-fetch', process.env.QX_HEADLESS_WEB],
};

// Run one build on a script in a folder of its own; every file it writes lands there.
function run(build, script) {
  const dir = mkdtempSync(join(tmpdir(), `qx-${build}-`));
  const [command, ...prefix] = builds[build];
  const args = [...prefix, '--clock', '13:37:05', '--data-dir', process.env.QX_DATA_DIR,
    '--tones', 'tones.log', '--end-text', 'end.txt', '--end-dump', 'end.dump', join(scriptsDir, script)];
  const result = spawnSync(command, args, { cwd: dir, encoding: 'utf8', timeout: 120000 });
  assert.equal(result.error, undefined, `${build} runs`);
  const files = Object.fromEntries(readdirSync(dir).sort().map((name) => [name, readFileSync(join(dir, name))]));
  rmSync(dir, { recursive: true });
  return { status: result.status, stdout: result.stdout, files };
}

test('there are scripts to compare', () => assert.ok(scripts.length >= 4, scripts.join(' ')));

for (const script of scripts) {
  test(`both builds give the same outputs for ${script}`, () => {
    const native = run('native', script);
    const web = run('web', script);
    assert.equal(native.status, 0, `the native runner finishes ${script}`);
    assert.equal(web.status, native.status, 'the same exit status');
    assert.equal(web.stdout, native.stdout);
    assert.deepEqual(Object.keys(web.files), Object.keys(native.files), 'the same files');
    assert.ok(Object.keys(native.files).length > 4, 'the script writes files of its own');
    for (const [name, bytes] of Object.entries(native.files)) {
      assert.ok(bytes.equals(web.files[name]), `${name} is the same in both builds`);
    }
  });
}

// The page as it is hosted: ./web.sh's server (gzip, cache headers), a new
// build arriving behind a server that sends no cache headers, and the cache's
// name made from the files' content only.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, get } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

import { chromiumOptions, pageDir, showsMenu, showsText, textAt, waitForScreen, waitForState } from './screen.mjs';

const sourceDir = process.env.QX_PAGE_SOURCE_DIR;

// A plain static server like many a host's: no Cache-Control, only a Last-Modified long ago.
async function plainServer(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.data': 'application/octet-stream', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
  const server = createServer((request, response) => {
    let path = new URL(request.url, 'http://localhost').pathname;
    if (path.endsWith('/')) path += 'index.html';
    try {
      const body = readFileSync(join(dir, path));
      response.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream',
        'Last-Modified': new Date(Date.now() - 365 * 24 * 3600 * 1000).toUTCString() }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}

// The build's step that writes the service worker, run again on a copy of the page.
function writeServiceWorker(dir) {
  const files = [...readFileSync(join(dir, 'sw.js'), 'utf8').match(/const files = \[([^\]]*)\]/)[1].matchAll(/'([^']+)'/g)]
    .map((m) => m[1]);
  const later = [...readFileSync(join(dir, 'sw.js'), 'utf8').match(/const later = \[([^\]]*)\]/)[1].matchAll(/'([^']+)'/g)]
    .map((m) => m[1]);
  const run = spawnSync('cmake', [`-DPAGE_DIR=${dir}`, `-DTEMPLATE=${join(sourceDir, 'sw.js.in')}`,
    `-DFILES=${files.join(';')}`, `-DLATER=${later.join(';')}`, '-P', join(sourceDir, 'page_files.cmake')],
    { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return readFileSync(join(dir, 'sw.js'), 'utf8').match(/const cacheName = '([^']+)'/)[1];
}

function rawGet(url, headers) {
  return new Promise((resolve, reject) => {
    get(url, { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

describe('the page as it is hosted', () => {
  let browser;
  let copy;
  before(async () => {
    browser = await chromium.launch(chromiumOptions);
    copy = mkdtempSync(join(tmpdir(), 'quorvix-page-'));
    cpSync(pageDir, copy, { recursive: true });
  });
  after(async () => {
    await browser?.close();
    rmSync(copy, { recursive: true, force: true });
  });

  test("./web.sh's server sends the files compressed and has the browser ask again each time", async () => {
    const server = spawn('python3', [join(sourceDir, 'serve.py'), '--port', '0', pageDir], { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      const url = await new Promise((resolve, reject) => {
        server.stdout.on('data', (data) => {
          const found = String(data).match(/http:\/\/\S+/);
          if (found) resolve(found[0]);
        });
        server.on('exit', () => reject(new Error('the server ended')));
      });
      const wasm = readFileSync(join(pageDir, 'quorvix.wasm'));
      const packed = await rawGet(`${url}quorvix.wasm`, { 'Accept-Encoding': 'gzip, deflate' });
      assert.equal(packed.status, 200);
      assert.equal(packed.headers['content-encoding'], 'gzip');
      assert.equal(packed.headers['content-type'], 'application/wasm');
      assert.equal(packed.headers['cache-control'], 'no-cache');
      assert.ok(packed.body.length < wasm.length / 2, 'compressed');
      const { gunzipSync } = await import('node:zlib');
      assert.deepEqual(gunzipSync(packed.body), wasm);
      const again = await rawGet(`${url}quorvix.wasm`, { 'Accept-Encoding': 'gzip', 'If-None-Match': packed.headers.etag });
      assert.equal(again.status, 304, 'unchanged: not sent again');
      const page = await rawGet(url, { 'Accept-Encoding': 'gzip' });
      assert.equal(page.headers['content-encoding'], 'gzip', 'the index too');
      const plain = await rawGet(`${url}index.html`, {});
      assert.equal(plain.headers['content-encoding'], undefined, 'as it is to a client without gzip');
      assert.equal(plain.headers['cache-control'], 'no-cache');
      assert.deepEqual(plain.body, readFileSync(join(pageDir, 'index.html')));
      const icon = await rawGet(`${url}quorvix.png`, { 'Accept-Encoding': 'gzip' });
      assert.equal(icon.headers['content-encoding'], undefined, 'a picture as it is');
      assert.equal((await rawGet(`${url}nothing.js`, {})).status, 404);
    } finally {
      server.kill();
    }
  });

  test("the cache's name comes from the files' content only", () => {
    const dir = mkdtempSync(join(tmpdir(), 'quorvix-names-'));
    try {
      cpSync(pageDir, dir, { recursive: true });
      const name = writeServiceWorker(dir);
      assert.equal(name, readFileSync(join(pageDir, 'sw.js'), 'utf8').match(/const cacheName = '([^']+)'/)[1]);
      // Emscripten draws the title package's id at random at each link.
      const script = join(dir, 'quorvix.js');
      const text = readFileSync(script, 'utf8');
      assert.match(text, /"package_uuid": *"[^"]+"/);
      writeFileSync(script, text.replace(/("package_uuid": *")[^"]+"/, '$1' + '00000000-0000-4000-8000-000000000000"'));
      assert.equal(writeServiceWorker(dir), name, 'the same name for the same content');
      writeFileSync(join(dir, 'loader.js'), readFileSync(join(dir, 'loader.js'), 'utf8') + '\n');
      assert.notEqual(writeServiceWorker(dir), name, 'a new name for new content');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a new build behind a server without cache headers is offered within a reload, and waits for the player', async () => {
    const server = await plainServer(copy);
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      const build = () => page.evaluate(() => document.querySelector('meta[name="qx-test-build"]')?.content ?? '1');
      const offered = () => page.locator('#update-note').waitFor({ state: 'visible' });
      const restart = async (wanted) => {
        await page.locator('#update-restart').click();
        await page.waitForFunction((b) => document.querySelector('meta[name="qx-test-build"]')?.content === b, wanted,
          { timeout: 20000 });
        await waitForState(page, 'running');
      };
      const newBuild = (from, to) => {
        const index = join(copy, 'index.html');
        const text = readFileSync(index, 'utf8');
        writeFileSync(index, from === '1' ? text.replace('<head>', '<head>\n<meta name="qx-test-build" content="2">')
          : text.replace(`content="${from}"`, `content="${to}"`));
        writeServiceWorker(copy);
      };
      await page.goto(server.url);
      await waitForState(page, 'running');
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      await page.reload();
      await waitForState(page, 'running');
      assert.equal(await page.evaluate(() => Boolean(navigator.serviceWorker.controller)), true);
      assert.equal(await build(), '1');

      // The new build: another page and its service worker, the rest as it was.
      newBuild('1', '2');
      await page.reload();
      await waitForState(page, 'running');
      await offered();
      assert.equal(await build(), '1', 'offered, not taken unasked');
      await restart('2');
      await waitForScreen(page, 'the menu of the new build', showsMenu);
      // And it stays: offline, the new build's cache serves it.
      await context.setOffline(true);
      await page.reload();
      await waitForState(page, 'running');
      assert.equal(await build(), '2');

      // A new version found during play, with a miss on the board: the menu
      // and the next game keep the scores ("Reset scores (y/n)?") until the
      // player restarts.
      await context.setOffline(false);
      for (const key of ['b', '1', '0', 'Enter']) await page.keyboard.press(key);
      await page.waitForFunction(() => document.body.dataset.moment === 'play');
      newBuild('2', '3');
      await page.evaluate(() => navigator.serviceWorker.getRegistration().then((registration) => registration.update()));
      await offered();
      await waitForScreen(page, 'a miss on the board', (colours) => textAt(colours, 3, 5, 2) === ' 1');
      await page.keyboard.press('Escape');
      await waitForScreen(page, 'the menu', showsMenu);
      for (const key of ['b', '1', '0', 'Enter']) await page.keyboard.press(key);
      await waitForScreen(page, 'the reset question', showsText(15, 9, 'Reset scores (y/n)? '));
      assert.equal(await build(), '2', 'the scores kept: no restart unasked');

      // During an online session the offer waits for its end.
      await page.evaluate(() => { document.body.dataset.online = 'playing'; });
      await page.locator('#update-note').waitFor({ state: 'hidden' });
      await page.evaluate(() => { delete document.body.dataset.online; });
      await offered();
      await restart('3');
    } finally {
      await context.close();
      await server.close();
    }
  });
});

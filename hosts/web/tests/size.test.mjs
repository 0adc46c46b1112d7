// The page's first visit stays within its budget, file by file and on the
// wire (the page's own fetches and its service worker's together); the online
// module, loaded only when a player asks for online play, is outside it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { connect, createServer } from 'node:net';
import { join } from 'node:path';
import { test } from 'node:test';
import { chromium } from 'playwright-core';

import { firstVisitBudget, firstVisitSizes } from './page_size.mjs';
import { chromiumOptions, pageDir, waitForState } from './screen.mjs';

test('the first visit is within its budget, the online module apart', () => {
  const sizes = firstVisitSizes(pageDir);
  assert.ok(sizes.has('quorvix.wasm') && sizes.has('quorvix.js') && sizes.has('loader.js'), 'the page is all there');
  assert.ok(!sizes.has('online.js'), 'the online module is not fetched at the first visit');
  const total = [...sizes.values()].reduce((sum, size) => sum + size, 0);
  const listing = [...sizes].map(([name, size]) => `${name} ${size}`).join(', ');
  assert.ok(total <= firstVisitBudget, `the first visit is ${total} bytes, over ${firstVisitBudget}: ${listing}`);
});

// ./web.sh's server behind a relay that counts every byte the server sends.
async function countedServer() {
  const server = spawn('python3', [join(process.env.QX_PAGE_SOURCE_DIR, 'serve.py'), '--port', '0', pageDir],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    server.stdout.on('data', (data) => {
      const found = String(data).match(/:(\d+)\//);
      if (found) resolve(Number(found[1]));
    });
    server.on('exit', () => reject(new Error('the server ended')));
  });
  const counted = { bytes: 0, requests: 0 };
  const relay = createServer((socket) => {
    const upstream = connect(port, '127.0.0.1');
    socket.on('data', (data) => {
      counted.requests += (String(data).match(/^(GET|HEAD) /gm) || []).length;
      upstream.write(data);
    });
    upstream.on('data', (data) => {
      counted.bytes += data.length;
      socket.write(data);
    });
    socket.on('error', () => upstream.destroy());
    upstream.on('error', () => socket.destroy());
    socket.on('close', () => upstream.end());
    upstream.on('close', () => socket.end());
  });
  await new Promise((resolve) => relay.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${relay.address().port}/`,
    counted,
    close: () => { relay.close(); server.kill(); },
  };
}

test('on the wire a first visit brings each file once, the service worker keeping them all', async () => {
  const server = await countedServer();
  const browser = await chromium.launch(chromiumOptions);
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await waitForState(page, 'running');
    // Once the worker has kept every file (the page's address and the files of its list), the visit is over.
    // (As many as the visit's files: the worker keeps the page's address, not itself.)
    const kept = firstVisitSizes(pageDir).size;
    await page.waitForFunction((wanted) => caches.keys().then((names) => names.length === 1 &&
      caches.open(names[0]).then((cache) => cache.keys()).then((keys) => keys.length >= wanted)), kept, { timeout: 60000 });
    const bodies = [...firstVisitSizes(pageDir).values()].reduce((sum, size) => sum + size, 0);
    // Each answer's headers (about 250 bytes) come on top of the files themselves.
    const headers = 300 * server.counted.requests;
    assert.ok(server.counted.bytes <= bodies + headers,
      `${server.counted.bytes} bytes in ${server.counted.requests} answers for ${bodies} bytes of files`);
    assert.ok(server.counted.bytes <= firstVisitBudget + headers, `${server.counted.bytes} bytes on the wire`);
    console.log(`first visit on the wire: ${server.counted.bytes} bytes in ${server.counted.requests} answers`);
  } finally {
    await browser.close();
    server.close();
  }
});

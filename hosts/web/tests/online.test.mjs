// Online play on the page, through a real relay (nats-server with the
// project's configuration, on free loopback ports, started here): a page in
// two browser contexts, host and guest by the link, plays a rally in which
// the guest's paddle moves on the host's canvas (and a third page is told the
// game is full); then the window (the native quorvix, under an X server of the
// test's own) joins a page's room by its code, and its keys move player 2's
// paddle on the page's canvas. Where the window is not given (QX_WINDOW_NATIVE,
// which run.sh sets), a headless runner joins in its place, as a stand-in.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

import { chromiumOptions, pageDir, showsCourt, showsMenu, waitForScreen, waitForState } from './screen.mjs';
import { serve } from './serve.mjs';

const player2Colour = 2;
const root = new URL('../../../', import.meta.url).pathname;

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// nats-server with tools/relay/relay.conf, its listeners moved to loopback ports of their own (in a folder of
// its own under dir, named by name). stop() ends it and start() starts it again on the same ports.
async function startRelay(dir, name = 'relay') {
  const [tcp, ws] = [await freePort(), await freePort()];
  const config = readFileSync(join(root, 'tools/relay/relay.conf'), 'utf8')
    .replace('listen: 0.0.0.0:4222', `listen: 127.0.0.1:${tcp}`)
    .replace('listen: "0.0.0.0:4223"', `listen: "127.0.0.1:${ws}"`);
  assert.ok(config.includes(`127.0.0.1:${tcp}`) && config.includes(`127.0.0.1:${ws}`), 'the ports were moved');
  const path = join(dir, `${name}.conf`);
  writeFileSync(path, config);
  let server = null;
  let exited = null;
  const start = async () => {
    server = spawn('nats-server', ['-c', path], { stdio: 'ignore' });
    exited = new Promise((resolve) => server.on('exit', resolve));
    for (const deadline = Date.now() + 10000; ;) {
      const up = await new Promise((resolve) => {
        const socket = connect(ws, '127.0.0.1', () => { socket.end(); resolve(true); });
        socket.on('error', () => resolve(false));
      });
      if (up) break;
      assert.ok(Date.now() < deadline, 'the relay started');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };
  await start();
  const stop = async () => {
    server.kill();
    await exited;
  };
  return { tcp: `nats://127.0.0.1:${tcp}`, ws: `ws://127.0.0.1:${ws}`, start, stop };
}

// Xvfb on a display it chooses itself (-displayfd), so that parallel runs never collide.
async function startXvfb() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let number = '';
    const timer = setTimeout(() => reject(new Error('Xvfb gave no display within 30 s')), 30000);
    server.stdio[3].on('data', (data) => {
      number += data;
      if (number.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${number.trim()}`);
      }
    });
    server.on('error', (error) => { clearTimeout(timer); reject(error); });
    server.on('exit', () => { clearTimeout(timer); reject(new Error('Xvfb ended at start')); });
  });
  return { display, stop: () => server.kill() };
}

// xdotool on the display: its output, or '' when it fails (a window not there yet).
function xdotool(display, ...args) {
  return new Promise((resolve) => {
    execFile('xdotool', args, { env: { ...process.env, DISPLAY: display }, timeout: 20000 },
      (error, stdout) => resolve(error ? '' : stdout.trim()));
  });
}

describe('online play on the page', () => {
  let dir;
  let relay;
  let server;
  let browser;

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'qx-online-'));
    relay = await startRelay(dir);
    server = await serve(pageDir);
    browser = await chromium.launch(chromiumOptions);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    relay?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  // A page that hosts a game through the test's relay (set in Help), or the one given: its room's code and link.
  async function hostGame(through = relay) {
    const relay = through;
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForState(page, 'running');
    await page.click('#help-open');
    await page.fill('#set-relay', relay.ws);
    await page.press('#set-relay', 'Tab');
    await page.click('#help-close');
    await page.click('#online-open');
    await page.click('#online-host');
    const link = await page.locator('#online-link').getAttribute('href', { timeout: 10000 });
    const code = await page.locator('#online-room-code').textContent();
    assert.match(code, /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$/);
    // The relay is not the page's default, so the link names it.
    assert.equal(link, `${server.url}#join=${code}&relay=${encodeURIComponent(relay.ws)}`);
    assert.ok(await page.locator('#online-qr').isVisible(), 'a QR code of the link');
    return { context, page, link, code };
  }

  // The host starts a two-player game at speed 0 and returns the ball (steering by the game's state) until
  // the turn is player 2's; the guest's paddle (player 2's, steered left) then moves on the host's canvas.
  // atCourt, if given, is called once the court shows (the guest's keys may begin then).
  async function guestSteers(host, atCourt = () => {}) {
    for (const key of ['b', '2', '0', 'Enter']) await host.keyboard.press(key);
    const court = await waitForScreen(host, 'the court', showsCourt);
    await atCourt();
    // Player 2's paddle at its place: the box of its colour in the court (the ball is not in it yet).
    const box = [320, 200, -1, -1];
    for (let y = 40; y < 160; ++y) {
      for (let x = 24; x < 295; ++x) {
        if (court[y * 320 + x] !== player2Colour) continue;
        box.splice(0, 4, Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y));
      }
    }
    const width = box[2] - box[0] + 1;
    assert.ok(width >= 28 && width <= 40, `player 2's paddle is ${width} pixels wide at the start`);
    const returned = await host.evaluate(async () => {
      const tap = (key) => {
        for (const type of ['keydown', 'keyup']) window.dispatchEvent(new KeyboardEvent(type, { key, code: `Key${key}` }));
      };
      for (const end = Date.now() + 90000; Date.now() < end;) {
        const s = JSON.parse(UTF8ToString(Module._qx_page_state()));
        if (s !== null && s.activePlayer === 2) return true;
        if (s !== null) {
          const dx = s.ballX - s.paddle1X;
          const dy = s.ballY - s.paddle1Y;
          if (Math.max(Math.abs(dx), Math.abs(dy)) > 6) tap(Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? 'd' : 'a') : (dy > 0 ? 'x' : 'w'));
        }
        await new Promise((resolve) => setTimeout(resolve, 30));
      }
      return false;
    });
    assert.ok(returned, 'player 1 returned the ball');
    // The ball takes the colour of the player whose turn it is: the paddle is told from it by its width (a run of
    // its colour in its rows wider than the ball ever is), left of its old place, which it has left.
    const moved = (colours) => {
      let old = 0;
      let run = 0;
      let widest = 0;
      for (let y = box[1]; y <= box[3]; ++y) {
        for (let x = 24; x < box[0]; ++x) {
          run = colours[y * 320 + x] === player2Colour ? run + 1 : 0;
          widest = Math.max(widest, run);
        }
        run = 0;
        for (let x = box[0]; x <= box[2]; ++x) old += colours[y * 320 + x] === player2Colour ? 1 : 0;
      }
      return widest >= width - 4 && old === 0;
    };
    await waitForScreen(host, "the guest's paddle moved left on the host's canvas", moved, 20000);
  }

  test('two pages, host and guest by the link, play a rally; the guest steers player 2', async () => {
    const host = await hostGame();
    // The host's clock goes on an hour while it waits: both games start from the time the guest came.
    const made = await host.page.evaluate((shiftMs) => {
      const real = Date.now;
      const now = new Date(real() + 500);
      Date.now = () => real() + shiftMs;
      return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
    }, 3600000);
    const guestContext = await browser.newContext();
    const guest = await guestContext.newPage();
    // The link pasted into a page that is open already.
    await guest.goto(server.url);
    await waitForState(guest, 'running');
    await guest.evaluate((hash) => { location.hash = hash; }, new URL(host.link).hash);
    // The link's relay is not the guest's own: it is shown before it is used.
    await guest.locator('#online-join-relay').click({ timeout: 20000 });
    assert.ok((await guest.locator('#online-room').textContent()).includes(relay.ws));
    // Both programs start again together, at the menu.
    for (const page of [host.page, guest]) {
      await page.waitForFunction(() => /^Online: player [12], room .*input delay \d+ ms/.test(
        document.getElementById('online-status')?.textContent ?? ''), null, { timeout: 20000 });
      await waitForScreen(page, 'the menu', showsMenu);
      // A session that plays marks the page, so that a new version waits for its end.
      assert.equal(await page.evaluate(() => document.body.dataset.online), 'playing');
    }
    assert.match(await guest.locator('#online-status').textContent(), /player 2/);
    // A third page that has the link is told the game is full, and plays on alone.
    const thirdContext = await browser.newContext();
    const third = await thirdContext.newPage();
    await third.goto(host.link);
    await third.locator('#online-join-relay').click({ timeout: 20000 });
    await third.waitForFunction(() => document.getElementById('online-message')?.textContent ===
      'This game already has two players', null, { timeout: 20000 });
    assert.equal(await third.evaluate(() => document.body.dataset.state), 'running');
    await thirdContext.close();
    // The guest holds its left key (its player 1's, player 2's on both sides)
    // from the start of play: a key held from a question gives play nothing.
    await guestSteers(host.page, async () => {
      await guest.waitForFunction(() => document.body.dataset.moment === 'play', null, { timeout: 20000 });
      await guest.keyboard.down('a');
    });
    await guest.keyboard.up('a');

    // The host's Pause pauses both; the guest is told.
    await host.page.click('#pause');
    await guest.waitForFunction(() => document.getElementById('online-note')?.textContent === 'The other player paused',
      null, { timeout: 10000 });
    await host.page.keyboard.press('Space');
    await guest.waitForFunction(() => document.getElementById('online-note')?.style.display === 'none', null,
      { timeout: 10000 });
    // A guest page that loses its focus pauses both, and its focus back ends that pause by itself.
    await guest.evaluate(() => dispatchEvent(new Event('blur')));
    await host.page.waitForFunction(() => document.getElementById('online-note')?.textContent === 'The other player paused',
      null, { timeout: 10000 });
    await guest.waitForFunction(() => document.body.dataset.paused === 'true', null, { timeout: 10000 });
    await guest.evaluate(() => dispatchEvent(new Event('focus')));
    await host.page.waitForFunction(() => document.getElementById('online-note')?.style.display === 'none', null,
      { timeout: 10000 });
    await guest.waitForFunction(() => document.body.dataset.paused === 'false', null, { timeout: 10000 });
    // F8 ends the guest's program alone; the host is told and plays on.
    await guest.keyboard.press('F8');
    await waitForState(guest, 'ended');
    await host.page.waitForFunction(() => document.getElementById('online-note')?.textContent === 'The other player has left',
      null, { timeout: 20000 });
    assert.equal(await host.page.evaluate(() => document.body.dataset.state), 'running');

    // Both recorded the same game: the same start and the same check at every second the guest played.
    const recording = (page) => page.evaluate(() => Module.qxReplays.recording());
    const [hosted, guested] = [await recording(host.page), await recording(guest)];
    const header = (text) => text.split('\n').filter((line) => /^(clock|build) /.test(line));
    const checks = (text) => text.split('\n').filter((line) => line.startsWith('check '));
    assert.deepEqual(header(guested), header(hosted));
    const clock = hosted.match(/^clock (\d+):(\d+):(\d+)$/m);
    const [hours, minutes, seconds] = clock.slice(1).map(Number);
    const waited = (hours * 3600 + minutes * 60 + seconds - made + 86400) % 86400;
    assert.ok(waited >= 3600 && waited < 3600 + 600,
      `the recording's "${clock[0]}", the room made at ${made} s of the day: not the time the guest came`);
    assert.ok(checks(guested).length >= 3, 'the guest played for seconds');
    assert.deepEqual(checks(guested), checks(hosted).slice(0, checks(guested).length));
    await host.context.close();
    await guestContext.close();
  });

  // The dialog's own faults: Enter after a wrong code says why again (and hosts nothing), a relay that is not there
  // is said to be so, and a link from a page on this machine only says so and names the address the host gives,
  // kept for the next room.
  test("the host's dialog: a wrong code, a relay that is not there, the address the link names", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForState(page, 'running');
    await page.click('#online-open');
    await page.fill('#online-code', 'not a code');
    const wrong = 'That is not a room code: it has 16 letters and digits';
    for (let i = 0; i < 2; ++i) {
      await page.press('#online-code', 'Enter');
      await page.waitForFunction((text) => document.getElementById('online-message').textContent === text, wrong);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'online-code');
    }
    assert.equal(await page.locator('#online-room-code').count(), 0, 'Enter hosted no room');
    await page.click('#online-close');
    // A link pasted with no code in it says so too.
    await page.evaluate(() => { location.hash = '#join=NOT-A-CODE'; });
    await page.waitForFunction((text) => document.getElementById('online-message').textContent === text &&
      !document.getElementById('online').hidden, wrong);
    await page.click('#online-close');

    const setRelay = async (url) => {
      await page.click('#help-open');
      await page.fill('#set-relay', url);
      await page.press('#set-relay', 'Tab');
      await page.click('#help-close');
    };
    const nowhere = `ws://127.0.0.1:${await freePort()}`;
    await setRelay(nowhere);
    await page.click('#online-open');
    await page.click('#online-host');
    await page.waitForFunction(() => /did not answer/.test(document.getElementById('online-message').textContent),
      null, { timeout: 20000 });
    const said = await page.locator('#online-message').textContent();
    assert.ok(said.startsWith(`The relay ${nowhere} did not answer`) && !said.includes('()'), said);
    await page.click('#online-close');

    await setRelay(relay.ws);
    const hostRoom = async () => {
      await page.click('#online-open');
      await page.click('#online-host');
      const code = await page.locator('#online-room-code').textContent({ timeout: 10000 });
      return { code, link: () => page.locator('#online-link').getAttribute('href') };
    };
    let room = await hostRoom();
    assert.match(await page.locator('#online-link-note').textContent(), /names 127\.0\.0\.1:\d+, which only this machine reaches/);
    const qr = () => page.evaluate(() => document.getElementById('online-qr').toDataURL());
    const before = await qr();
    const first = await room.link();
    await page.fill('#online-page-address', 'not an address');
    await page.press('#online-page-address', 'Enter');
    await page.waitForFunction(() => /^That is not the address of a page/.test(
      document.getElementById('online-link-note').textContent));
    assert.equal(await room.link(), first, 'the link stays as it was');
    await page.fill('#online-page-address', 'http://192.0.2.7:8000/quorvix/');
    await page.press('#online-page-address', 'Enter');
    const named = (code) => `http://192.0.2.7:8000/quorvix/#join=${code}&relay=${encodeURIComponent(relay.ws)}`;
    await page.waitForFunction((want) => document.getElementById('online-link').href === want, named(room.code));
    // The page's address is the network's now; the test's relay is still on this machine only.
    assert.equal(await page.locator('#online-link-note').textContent(),
      `The relay ${relay.ws} is on this machine only: another device needs its address on the network (Help has the setting).`);
    assert.notEqual(await qr(), before, 'the QR code is of the new link');
    await page.click('#online-close');
    // The next room, in the page loaded again, names the same address.
    await page.reload();
    await waitForState(page, 'running');
    room = await hostRoom();
    assert.equal(await room.link(), named(room.code));
    await context.close();
  });

  // The relay stopped under a match between two pages and started again on its ports: both pages say they are
  // reconnecting (not that the other player is gone), and the match goes on with every check equal.
  test('the relay stopped and started again under a match between two pages: it goes on, every check equal',
    async () => {
      const ownRelay = await startRelay(dir, 'dropped');
      try {
        const host = await hostGame(ownRelay);
        const guestContext = await browser.newContext();
        const guest = await guestContext.newPage();
        await guest.goto(host.link);
        await guest.locator('#online-join-relay').click({ timeout: 20000 });
        const pages = [host.page, guest];
        for (const page of pages) {
          await page.waitForFunction(() => /^Online: player [12], room /.test(
            document.getElementById('online-status')?.textContent ?? ''), null, { timeout: 20000 });
          await waitForScreen(page, 'the menu', showsMenu);
        }
        for (const key of ['b', '2', '0', 'Enter']) await host.page.keyboard.press(key);
        await waitForScreen(guest, 'the court', showsCourt);
        const checksOf = (page) => page.evaluate(() =>
          Module.qxReplays.recording().split('\n').filter((line) => line.startsWith('check ')));
        const checksReach = (page, count) => page.waitForFunction((least) =>
          Module.qxReplays.recording().split('\n').filter((line) => line.startsWith('check ')).length >= least,
        count, { timeout: 30000 });
        for (const page of pages) await checksReach(page, 2);

        await ownRelay.stop();
        for (const page of pages) {
          await page.waitForFunction(() => document.getElementById('online-note')?.textContent ===
            'Reconnecting to the relay...', null, { timeout: 20000 });
        }
        const before = Math.max(...(await Promise.all(pages.map(checksOf))).map((checks) => checks.length));
        await ownRelay.start();
        // Both go on: the notice gone, seconds more checked on each side.
        for (const page of pages) {
          await page.waitForFunction(() => document.getElementById('online-note')?.style.display === 'none',
            null, { timeout: 30000 });
          await checksReach(page, before + 3);
        }
        for (const page of pages) {
          assert.match(await page.locator('#online-status').textContent(), /^Online: player [12], room /);
          assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
        }
        const [hosted, guested] = [await checksOf(host.page), await checksOf(guest)];
        const both = Math.min(hosted.length, guested.length);
        assert.ok(both >= before + 3, `${both} checks on both sides, ${before} before the relay stopped`);
        assert.deepEqual(guested.slice(0, both), hosted.slice(0, both));
        await host.context.close();
        await guestContext.close();
      } finally {
        await ownRelay.stop();
      }
    });

  // The window joins a page's room by its code under an X server of its own, its settings and replays in a
  // scratch home; its A (player 1's left, player 2's on both sides), pressed by xdotool every 60 ms once the
  // court shows, moves player 2's paddle on the page's canvas.
  async function windowSteers(host) {
    const xvfb = await startXvfb();
    const home = join(dir, 'window-home');
    mkdirSync(home, { recursive: true });
    const env = { ...process.env, DISPLAY: xvfb.display, SDL_AUDIODRIVER: 'dummy', HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data') };
    delete env.WAYLAND_DISPLAY;
    const window = spawn(process.env.QX_WINDOW_NATIVE,
      ['--data-dir', process.env.QX_DATA_DIR, '--join', host.code, '--relay', relay.tcp],
      { env, cwd: home, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    window.stderr.on('data', (data) => { stderr += data; });
    let exited = false;
    const ended = new Promise((resolve) => {
      window.on('exit', () => { exited = true; resolve(); });
      window.on('error', (error) => { stderr += String(error); exited = true; resolve(); });
    });
    let presses = null;
    try {
      assert.match(await xdotool(xvfb.display, 'version'), /xdotool/, 'xdotool runs (run.sh installs it)');
      let id = '';
      for (const deadline = Date.now() + 60000; ;) {
        assert.ok(!exited, `the window ended before it joined: ${stderr}`);
        for (const found of (await xdotool(xvfb.display, 'search', '--name', '^Quorvix')).split('\n')) {
          if (found && (await xdotool(xvfb.display, 'getwindowname', found)).includes('online as player 2')) id = found;
        }
        if (id) break;
        assert.ok(Date.now() < deadline, `the window did not join within 60 s: ${stderr}`);
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
      // The keys go where the focus is (there is no window manager to give it).
      for (const deadline = Date.now() + 30000; (await xdotool(xvfb.display, 'getwindowfocus')) !== id;) {
        assert.ok(Date.now() < deadline, 'the window did not take the focus within 30 s');
        await xdotool(xvfb.display, 'windowfocus', '--sync', id);
      }
      await host.page.waitForFunction(() => /^Online: player 1/.test(document.getElementById('online-status')?.textContent ?? ''),
        null, { timeout: 30000 });
      await waitForScreen(host.page, 'the menu', showsMenu);
      await guestSteers(host.page, () => {
        presses = spawn('xdotool', ['key', '--delay', '60', ...Array(3000).fill('a')],
          { env, stdio: 'ignore' });
        presses.on('error', () => {});
      }).catch(async (error) => {
        // With QX_KEEP_DIR set, a failing run keeps both sides' recordings (the window's in its home) to compare.
        if (process.env.QX_KEEP_DIR) {
          const keep = mkdtempSync(join(process.env.QX_KEEP_DIR, 'run-'));
          writeFileSync(join(keep, 'page.txt'), await host.page.evaluate(() => Module.qxReplays.recording()));
          writeFileSync(join(keep, 'stderr.txt'), stderr);
          cpSync(home, join(keep, 'window-home'), { recursive: true });
        }
        error.message += `\nThe window's title: ${await xdotool(xvfb.display, 'getwindowname', id)}; ` +
          `its focus on ${await xdotool(xvfb.display, 'getwindowfocus')} (the window ${id}); its errors: ${stderr}`;
        throw error;
      });
    } finally {
      presses?.kill();
      window.kill();
      await ended;
      xvfb.stop();
    }
  }

  // Where the window is not given: a headless runner, a stand-in for it, joins with the same keys.
  async function standInSteers(host) {
    let script = 'wait 8000\n';
    for (let i = 0; i < 1000; ++i) script += 'key a\nwait 60\n';
    writeFileSync(join(dir, 'guest.txt'), script);
    const runner = spawn(process.env.QX_HEADLESS_NATIVE,
      ['--data-dir', process.env.QX_DATA_DIR, '--join', host.code, '--relay', relay.tcp, join(dir, 'guest.txt')],
      { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    runner.stderr.on('data', (data) => { stderr += data; });
    const ended = new Promise((resolve) => runner.on('exit', resolve));
    try {
      await host.page.waitForFunction(() => /^Online: player 1/.test(document.getElementById('online-status')?.textContent ?? ''),
        null, { timeout: 20000 }).catch((error) => assert.fail(`the runner did not join: ${error.message}\n${stderr}`));
      await waitForScreen(host.page, 'the menu', showsMenu);
      await guestSteers(host.page);
      assert.match(stderr, /playing online, input delay \d+ ms/);
    } finally {
      runner.kill();
      await ended;
    }
  }

  // Watch gives the host's watch code and link; a page with the link, opened once the match has played 10 s,
  // plays it from its start (caught up at speed) and then live, every check equal to the host's, until the
  // host's F8 ends it on both.
  test("a page watches a page's match by its watch link, from its start, to the host's end", async () => {
    const host = await hostGame();
    await host.page.click('#online-watch');
    const watchCode = await host.page.locator('#online-watch-code').textContent();
    assert.match(watchCode, /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){4}$/);
    const watchLink = await host.page.locator('#online-watch-link').getAttribute('href');
    assert.equal(watchLink, `${server.url}#watch=${watchCode}&relay=${encodeURIComponent(relay.ws)}`);
    let script = '';
    for (let i = 0; i < 400; ++i) script += `wait 150\nkey ${i % 3 === 0 ? 'd' : 'a'}\n`;
    writeFileSync(join(dir, 'watched-guest.txt'), script);
    const runner = spawn(process.env.QX_HEADLESS_NATIVE,
      ['--data-dir', process.env.QX_DATA_DIR, '--join', host.code, '--relay', relay.tcp, join(dir, 'watched-guest.txt')],
      { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    runner.stderr.on('data', (data) => { stderr += data; });
    const ended = new Promise((resolve) => runner.on('exit', resolve));
    const recording = (page) => page.evaluate(() => Module.qxReplays.recording());
    const checks = (text) => text.split('\n').filter((line) => line.startsWith('check '));
    try {
      await host.page.waitForFunction(() => /^Online: player 1/.test(document.getElementById('online-status')?.textContent ?? ''),
        null, { timeout: 20000 }).catch((error) => assert.fail(`the runner did not join: ${error.message}\n${stderr}`));
      await waitForScreen(host.page, 'the menu', showsMenu);
      for (const key of ['b', '2', '0', 'Enter']) await host.page.keyboard.press(key);
      await host.page.waitForFunction(() => Module.qxReplays.recording().includes('\ncheck 10000000 '), null,
        { timeout: 30000 });
      const watcherContext = await browser.newContext();
      const watcher = await watcherContext.newPage();
      await watcher.goto(watchLink);
      await watcher.waitForFunction(() => /^Watching live, watch code /.test(
        document.getElementById('online-status')?.textContent ?? ''), null, { timeout: 20000 });
      // Caught up past where it came in.
      await watcher.waitForFunction(() => Module.qxReplays.recording().includes('\ncheck 12000000 '), null,
        { timeout: 30000 });
      await host.page.keyboard.press('F8');
      await waitForState(host.page, 'ended');
      await waitForState(watcher, 'ended');
      const [hosted, watched] = [await recording(host.page), await recording(watcher)];
      assert.ok(checks(watched).length >= 12, 'the watcher played the match from its start');
      assert.deepEqual(checks(watched), checks(hosted));
      const end = (text) => text.split('\n').find((line) => line.startsWith('end '));
      assert.equal(end(watched), end(hosted), 'the watcher ended where the host did');
      await watcherContext.close();
    } finally {
      runner.kill();
      await ended;
    }
    await host.context.close();
  });

  test("the window joins a page's room by its code and steers player 2", async (t) => {
    const host = await hostGame();
    if (process.env.QX_WINDOW_NATIVE) {
      await windowSteers(host);
    } else {
      t.diagnostic('QX_WINDOW_NATIVE is not set (run.sh sets it): a headless runner joins in place of the window');
      await standInSteers(host);
    }
    await host.context.close();
  });
});

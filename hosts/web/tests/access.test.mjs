// The page for every player, in Debian's chromium: the game's words in a live
// region (and none at 16x), keys of one's own chosen in the Help that steer and
// leave a replay the native runner plays with every check equal, the distinct
// colours, soft flashes when the system asks for reduced motion, and the bar at
// 200 % text.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

import {
  chromiumOptions, pageDir, screenColours, showsCourt, showsMenu, showsText, topmostInCourt, waitForScreen,
  waitForAnswer, waitForState, waitMs,
} from './screen.mjs';
import { serve } from './serve.mjs';

const runner = process.env.QX_HEADLESS_NATIVE;
const said = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#said p'), (p) => p.textContent));
const waitForSaid = (page, pattern) => page.waitForFunction(
  (source) => Array.from(document.querySelectorAll('#said p')).some((p) => new RegExp(source).test(p.textContent)),
  pattern.source, { timeout: waitMs });

describe('the page for every player', () => {
  let server;
  let browser;
  let dir;

  before(async () => {
    server = await serve(pageDir);
    browser = await chromium.launch(chromiumOptions);
    dir = mkdtempSync(join(tmpdir(), 'qx-access-'));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    if (dir) rmSync(dir, { recursive: true });
  });

  async function openPage(options = {}) {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url);
    await page.waitForFunction(() => !['loading', 'failed'].includes(document.body.dataset.state), null,
      { timeout: waitMs });
    return { context, page, errors };
  }
  async function beginOnePlayer(page) {
    await waitForScreen(page, 'the menu', showsMenu);
    await page.keyboard.press('b');
    await waitForScreen(page, 'the players question', showsText(12, 6, 'How many players (1 or 2)? '));
    await page.keyboard.press('1');
    await waitForScreen(page, 'the speed question', showsText(12, 7, 'What game speed (0-15)? '));
    await page.keyboard.press('0');
    await page.keyboard.press('Enter');
  }

  test('the live region says the menu, the players question once and a score change', async () => {
    const { context, page, errors } = await openPage();
    await waitForSaid(page, /^Press <I>nstructions, <B>egin$/);
    await page.keyboard.press('b');
    await waitForSaid(page, /^How many players \(1 or 2\)\?$/);
    await page.keyboard.press('1');
    await waitForSaid(page, /^What game speed \(0-15\)\?$/);
    await page.keyboard.press('0');
    await page.keyboard.press('Enter');
    // Nobody steers: the first miss scores.
    await waitForSaid(page, /^1$/);
    assert.match(await page.locator('#screen').getAttribute('aria-label'), /^Play, [1-9]/);
    const lines = await said(page);
    assert.equal(lines.filter((line) => line.startsWith('How many players')).length, 1, lines.join(' | '));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a replay at 16x says nothing', async () => {
    writeFileSync(join(dir, 'misses.txt'),
      'wait 500\ntype b\nwait 100\ntype 1\nwait 100\ntype 0\nkey Enter\nframes 300\nstate misses.json\nkey F8\n');
    const result = spawnSync(runner, ['--clock', '09:15:00', '--data-dir', process.env.QX_DATA_DIR,
      '--record', 'misses.qxr', 'misses.txt'], { cwd: dir, encoding: 'utf8', timeout: 60000 });
    assert.equal(result.status, 0, result.stderr);
    const { context, page, errors } = await openPage();
    await page.click('#replays-open');
    await page.setInputFiles('#replay-file', join(dir, 'misses.qxr'));
    await page.waitForFunction(() => document.body.dataset.replay === 'on', null, { timeout: waitMs });
    for (let n = 0; n < 4; ++n) await page.keyboard.press('+');
    await page.waitForFunction(() => /^Replay 16\u00d7 /.test(document.getElementById('replay-status').textContent),
      null, { timeout: waitMs });
    const before = await said(page);
    // Played to its end, held there.
    await page.waitForFunction(() => document.getElementById('replay-status').textContent.includes('End of the replay'),
      null, { timeout: waitMs });
    assert.deepEqual(await said(page), before, 'said at 16x');
    // (The game had misses to say: its score went up.)
    assert.ok(Number(/"score1":\s*([0-9.]+)/.exec(readFileSync(join(dir, 'misses.json'), 'utf8'))[1]) > 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("keys chosen in the Help steer, and the page's replay keeps the game's keys for the runner", async () => {
    const { context, page, errors } = await openPage();
    await page.getByRole('button', { name: 'Help' }).click();
    await page.getByRole('button', { name: 'Player 1 up: W' }).click();
    await page.keyboard.press('u');
    assert.equal(await page.locator('#own-keys-note').innerText(), 'Player 1 up is now U.');
    // A key the player already steers with is refused, and said why.
    await page.getByRole('button', { name: 'Player 1 down: X' }).click();
    await page.keyboard.press('u');
    assert.equal(await page.locator('#own-keys-note').innerText(), 'Player 1 down stays as it was: u is given twice.');
    await page.getByRole('button', { name: 'Player 1 down: X' }).click();
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => Module.qxSettings.get('keys_player1')), 'a d u down');
    await page.getByRole('button', { name: 'Pause key: Pause' }).click();
    await page.keyboard.press('p');
    assert.equal(await page.locator('#own-keys-note').innerText(), 'Pause in play is now P.');
    await page.getByRole('button', { name: 'Close' }).first().click();

    await beginOnePlayer(page);
    const court = await waitForScreen(page, 'the court', showsCourt);
    const top = topmostInCourt(court, 1);
    await page.keyboard.down('u');
    await waitForScreen(page, 'the paddle moved up by the own key', (colours) => topmostInCourt(colours, 1) < top - 8);
    await page.keyboard.up('u');
    // The own pause key pauses in play; the next key goes on.
    await page.keyboard.press('p');
    await page.waitForFunction(() => document.body.dataset.paused === 'true', null, { timeout: waitMs });
    await page.keyboard.press('q');
    await page.waitForFunction(() => document.body.dataset.paused === 'false', null, { timeout: waitMs });
    await page.keyboard.press('F8');
    await waitForState(page, 'ended');
    await waitForAnswer(page, 'the game kept with its end',
      async () => /\nend \d+ program 0 /.test((await Module.qxReplays.list())[0]?.text));
    const [game] = await page.evaluate(() => Module.qxReplays.list());
    const keyLines = game.text.split('\n').filter((line) => line.startsWith('key '));
    assert.ok(keyLines.some((line) => / w$/.test(line)), 'the game was given its own up key');
    assert.ok(!keyLines.some((line) => / u$/.test(line)), 'the own key is not in the replay');
    writeFileSync(join(dir, 'own.qxr'), game.text);
    const played = spawnSync(runner, ['--data-dir', process.env.QX_DATA_DIR, '--replay', 'own.qxr'],
      { cwd: dir, encoding: 'utf8', timeout: 60000 });
    assert.equal(played.status, 0, played.stderr);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the distinct colours on the canvas, and soft flashes when the system asks for reduced motion', async () => {
    const { context, page, errors } = await openPage({ reducedMotion: 'reduce' });
    assert.equal(await page.evaluate(() => Module.qxPage.softFlashes()), true, 'auto follows the system');
    await page.getByRole('button', { name: 'Help' }).click();
    await page.getByLabel('Colours').selectOption('distinct');
    await page.getByRole('button', { name: 'Close' }).first().click();
    // Every rectangle put on the canvas is looked at for a soft flash: the lit line (player 1's green) half-way from black.
    await page.evaluate(() => {
      const draw = Module.qxPage.draw;
      window.qxSoftSeen = false;
      Module.qxPage.draw = function (heap, rgba, x, y, width, height) {
        for (let row = y; row < y + height && !window.qxSoftSeen; ++row) {
          for (let i = (row * 320 + x) * 4; i < (row * 320 + x + width) * 4; i += 4) {
            if (heap[rgba + i] === 0 && heap[rgba + i + 1] === 94 && heap[rgba + i + 2] === 43) window.qxSoftSeen = true;
          }
        }
        draw(heap, rgba, x, y, width, height);
      };
    });
    await beginOnePlayer(page);
    await page.waitForFunction(() => {
      // (The canvas holds each pixel as a block of whole device pixels.)
      const canvas = document.getElementById('screen');
      const rgba = canvas.getContext('2d').getImageData(80 * canvas.width / 320, 93 * canvas.height / 200, 1, 1).data;
      return rgba[0] === 0x00 && rgba[1] === 0xbb && rgba[2] === 0x55;
    }, null, { timeout: waitMs });
    const colours = await screenColours(page);
    assert.ok(!colours.includes(1), "the game's cyan is not shown");
    await page.waitForFunction(() => window.qxSoftSeen, null, { timeout: waitMs });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the bar, the Help and the on-screen keys at 200 % text', async () => {
    const { context, page, errors } = await openPage();
    await page.evaluate(() => { document.documentElement.style.fontSize = '200%'; });
    for (const viewport of [{ width: 1200, height: 700 }, { width: 500, height: 900 }]) {
      await page.setViewportSize(viewport);
      const boxes = await page.locator('#bar > button:visible, #bar > label').evaluateAll((items) =>
        items.map((item) => {
          const box = item.getBoundingClientRect();
          return { name: item.textContent.trim(), x: box.x, y: box.y, width: box.width, height: box.height,
            font: parseFloat(getComputedStyle(item).fontSize) };
        }));
      for (const box of boxes) {
        assert.ok(box.font >= 27, `${box.name} follows the text size (${box.font} px)`);
        assert.ok(box.x >= 0 && box.x + box.width <= viewport.width + 0.5, `${box.name} within the width`);
        assert.ok(box.height >= 44, `${box.name} at least 44 px tall`);
      }
      for (const a of boxes) {
        for (const b of boxes) {
          if (a === b) continue;
          const apart = a.x + a.width <= b.x + 0.5 || b.x + b.width <= a.x + 0.5 ||
            a.y + a.height <= b.y + 0.5 || b.y + b.height <= a.y + 0.5;
          assert.ok(apart, `${a.name} and ${b.name} do not overlap`);
        }
      }
      const screen = await page.locator('#screen').boundingBox();
      assert.ok(screen.height >= 100, `the screen keeps room (${screen.height} px)`);
    }
    await page.getByRole('button', { name: 'Help' }).click();
    const help = await page.locator('#help').boundingBox();
    assert.ok(help.x >= 0 && help.x + help.width <= 500.5, 'the Help fits the width');
    await page.getByRole('button', { name: 'Close' }).first().click();
    assert.deepEqual(errors, []);
    await context.close();
  });
});

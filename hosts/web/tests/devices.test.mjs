// The page on other devices, in Debian's chromium: a phone's touch screen, a
// controller, a hidden tab, and no network after the first visit.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

import {
  chromiumOptions, leftmostInCourt, pageDir, screenColours, seenWithin, showsCourt, showsMenu, showsText, textAt,
  waitForScreen, waitForState,
} from './screen.mjs';
import { serve } from './serve.mjs';

const player1Colour = 1;

describe('the page on other devices', () => {
  let server;
  let browser;

  before(async () => {
    server = await serve(pageDir);
    browser = await chromium.launch(chromiumOptions);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  const key = (page, name) => page.getByRole('button', { name, exact: true });
  // The page shows the controls of a moment once the game waits in it.
  const waitForMoment = (page, moment) =>
    page.waitForFunction((m) => document.body.dataset.moment === m, moment, { timeout: 10000 });

  // Fingers held down on the centres of buttons, through the browser's own touch input.
  async function holdTouches(page, names) {
    const cdp = await page.context().newCDPSession(page);
    const touchPoints = [];
    for (const [i, name] of names.entries()) {
      const box = await key(page, name).boundingBox();
      touchPoints.push({ x: box.x + box.width / 2, y: box.y + box.height / 2, id: i + 1 });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints });
    return async () => {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await cdp.detach();
    };
  }

  test('on a phone, the on-screen controls play a two-player game, several fingers at once', async () => {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForState(page, 'running');
    await waitForScreen(page, 'the menu', showsMenu);
    assert.equal(await page.locator('body').getAttribute('data-controls'), 'on');

    // Around the canvas, never over it, large enough for a thumb, in both orientations.
    for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
      await page.setViewportSize(viewport);
      const court = await page.locator('#screen').boundingBox();
      assert.ok(Math.abs(court.width / court.height - 4 / 3) < 0.01, `4:3 in ${viewport.width} x ${viewport.height}`);
      for (const name of ['Player 1 up', 'Player 1 left', 'Player 2 right', 'Player 2 down', 'I', 'B', 'Esc', 'F1', 'F8']) {
        const box = await key(page, name).boundingBox();
        assert.ok(box.width >= 44 && box.height >= 44, `${name} is at least 44 px`);
        const overlaps = box.x < court.x + court.width && court.x < box.x + box.width &&
          box.y < court.y + court.height && court.y < box.y + box.height;
        assert.ok(!overlaps, `${name} is off the court`);
        assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width && box.y + box.height <= viewport.height,
          `${name} is on the screen`);
      }
      const pad1 = await key(page, 'Player 1 left').boundingBox();
      const pad2 = await key(page, 'Player 2 right').boundingBox();
      assert.ok(pad1.x < viewport.width / 2 && pad2.x > viewport.width / 2, 'player 1 at the left, player 2 at the right');
    }
    await page.setViewportSize({ width: 390, height: 844 });

    // Only the keys that the moment needs.
    assert.equal(await key(page, 'Y').isVisible(), false);
    await key(page, 'B').tap();
    await waitForScreen(page, 'the players question', showsText(12, 6, 'How many players (1 or 2)? '));
    await waitForMoment(page, 'players');
    assert.equal(await key(page, 'B').isVisible(), false);
    await key(page, '2').tap();
    await waitForScreen(page, 'the speed question', showsText(12, 7, 'What game speed (0-15)? '));
    await key(page, '1').tap();
    await key(page, 'Backspace').tap();
    await key(page, '0').tap();
    await key(page, 'Enter').tap();
    const start = await waitForScreen(page, 'the court', showsCourt);
    await waitForMoment(page, 'play');
    assert.equal(await key(page, 'Player 2 up').isVisible(), true, "player 2's pad in a two-player game");
    assert.equal(await key(page, 'Enter').isVisible(), false);

    // Player 1 has the turn. Holding right moves the paddle (the first step at
    // once, then repeats) while another finger holds player 2's pad.
    const left = leftmostInCourt(start, player1Colour);
    const release = await holdTouches(page, ['Player 1 right', 'Player 2 left']);
    await waitForScreen(page, 'paddle 1 moved right', (colours) => leftmostInCourt(colours, player1Colour) >= left + 30);
    await release();

    // F1's options: the digits at the speed question, then only Y and N at the
    // reset question; N goes back to play.
    await key(page, 'F1').tap();
    await waitForMoment(page, 'speed');
    assert.equal(await key(page, '9').isVisible(), true);
    await key(page, '0').tap();
    await key(page, 'Enter').tap();
    await waitForScreen(page, 'the reset question', showsText(15, 9, 'Reset scores (y/n)? '));
    await waitForMoment(page, 'yes-no');
    assert.equal(await key(page, 'Y').isVisible(), true);
    assert.equal(await key(page, 'N').isVisible(), true);
    assert.equal(await key(page, 'Enter').isVisible(), false);
    await key(page, 'N').tap();
    await waitForMoment(page, 'play');

    // Esc goes back to the menu (a key that lands in the pause after a miss is
    // cleared with the type-ahead at the serve, so it may take another tap).
    for (let tries = 0; ; ++tries) {
      await key(page, 'Esc').tap();
      if (await seenWithin(page, 2500, showsMenu)) break;
      assert.ok(tries < 3, 'Esc goes back to the menu');
    }
    // Player 2's up is its I, which at the menu shows the instructions.
    await key(page, 'Player 2 up').tap();
    await waitForScreen(page, 'the instructions', showsText(25, 1, 'Press any key to continue, F8 to Exit'));
    await waitForMoment(page, 'any-key');
    assert.equal(await key(page, 'Any key').isVisible(), true);
    await context.close();
  });

  test('on a phone, a whole two-player match is played with the on-screen controls', async () => {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    // The page's clock runs as the test lets it, so a match of a minute takes
    // seconds; the time of day seeds the serves, so every run plays alike.
    await page.clock.install({ time: new Date(2026, 0, 1, 13, 37, 5) });
    await page.goto(server.url);
    // On a busy machine a match has taken longer on the page's clock than
    // at ease, so the win's budget is well over a match's length.
    const runUntil = async (what, check, budgetMs = 180000) => {
      for (let pageMs = 0; pageMs <= budgetMs; pageMs += 500) {
        if (check(await screenColours(page))) return;
        await page.clock.runFor(500);
      }
      assert.fail(`${what} within ${budgetMs / 1000} s of the page's clock`);
    };
    const scores = (colours) => [textAt(colours, 3, 5, 2), textAt(colours, 3, 34, 2)];
    await runUntil('the menu', showsMenu);
    await key(page, 'B').tap();
    await runUntil('the players question', showsText(12, 6, 'How many players (1 or 2)? '));
    await key(page, '2').tap();
    await runUntil('the speed question', showsText(12, 7, 'What game speed (0-15)? '));
    await key(page, '0').tap();
    await key(page, 'Enter').tap();
    await runUntil('the court', showsCourt);

    // Player 1 steers once, then misses every ball: player 2 wins 11 to 0.
    const start = await screenColours(page);
    const left = leftmostInCourt(start, player1Colour);
    const release = await holdTouches(page, ['Player 1 left']);
    await runUntil('paddle 1 moved left', (colours) => leftmostInCourt(colours, player1Colour) < left);
    await release();
    await runUntil("player 2's win", showsText(3, 13, 'PLAYER 2 WINS!'), 480000);
    assert.deepEqual(scores(await screenColours(page)), [' 0', '11']);

    // After the win, Any key, then the speed question of the next match.
    await page.waitForFunction(() => document.body.dataset.moment === 'any-key');
    await key(page, 'Any key').tap();
    await runUntil('the speed question after the win', showsText(12, 7, 'What game speed (0-15)? '));
    await key(page, '1').tap();
    await key(page, '5').tap();
    await runUntil('the next match', (colours) => showsCourt(colours) && scores(colours).join() === ' 0, 0');
    await context.close();
  });

  test('a controller steers paddle 1 and its Start goes back to the menu', async () => {
    const page = await browser.newPage();
    // A controller in the standard mapping, whose buttons the test presses.
    await page.addInitScript(() => {
      const button = () => ({ pressed: false, touched: false, value: 0 });
      window.qxTestPad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
        axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, button) };
      navigator.getGamepads = () => [window.qxTestPad, null, null, null];
    });
    const press = (button, pressed) => page.evaluate(([b, p]) => { window.qxTestPad.buttons[b].pressed = p; }, [button, pressed]);
    await page.goto(server.url);
    await waitForState(page, 'running');
    await waitForScreen(page, 'the menu', showsMenu);
    for (const name of ['b', '1', '0', 'Enter']) await page.keyboard.press(name);
    const start = await waitForScreen(page, 'the court', showsCourt);
    const left = leftmostInCourt(start, player1Colour);

    const dpadRight = 15;
    await press(dpadRight, true);
    await waitForScreen(page, 'paddle 1 moved right', (colours) => leftmostInCourt(colours, player1Colour) >= left + 30);
    await press(dpadRight, false);
    // The left stick steers as well.
    await page.evaluate(() => { window.qxTestPad.axes[0] = -1; });
    await waitForScreen(page, 'paddle 1 back to the left', (colours) => leftmostInCourt(colours, player1Colour) <= left);
    await page.evaluate(() => { window.qxTestPad.axes[0] = 0; });

    const start9 = 9;
    await press(start9, true);
    await waitForScreen(page, 'the menu', showsMenu);
    await press(start9, false);
    await page.close();
  });

  test('a hidden tab stops the picture and the tones, and a key goes on', async () => {
    const page = await browser.newPage();
    // The tab's visibility as the test sets it, and every tone as the page puts it on the audio clock.
    await page.addInitScript(() => {
      window.qxTestHidden = false;
      Object.defineProperty(document, 'visibilityState', { get: () => (window.qxTestHidden ? 'hidden' : 'visible') });
      Object.defineProperty(document, 'hidden', { get: () => window.qxTestHidden });
      window.qxTestTones = 0;
      const setValueAtTime = AudioParam.prototype.setValueAtTime;
      AudioParam.prototype.setValueAtTime = function (value, time) {
        if (value > 20) window.qxTestTones += 1;  // a frequency, not a gain
        return setValueAtTime.call(this, value, time);
      };
    });
    const setHidden = (hidden) => page.evaluate((h) => {
      window.qxTestHidden = h;
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    const tones = () => page.evaluate(() => window.qxTestTones);
    const changesWithin = async (ms) => {
      const before = JSON.stringify(await screenColours(page));
      await page.waitForTimeout(ms);
      return JSON.stringify(await screenColours(page)) !== before;
    };
    const tonesWithin = async (ms) => {
      const before = await tones();
      for (const end = Date.now() + ms; Date.now() < end;) {
        if ((await tones()) > before) return true;
        await page.waitForTimeout(100);
      }
      return false;
    };

    await page.goto(server.url);
    await waitForState(page, 'running');
    await waitForScreen(page, 'the menu', showsMenu);
    for (const name of ['b', '2', '0', 'Enter']) await page.keyboard.press(name);
    await waitForScreen(page, 'the court', showsCourt);
    assert.ok(await tonesWithin(15000), 'play sounds its tones');

    await setHidden(true);
    assert.equal(await page.locator('body').getAttribute('data-paused'), 'true');
    const tonesWhenHidden = await tones();
    assert.equal(await changesWithin(1500), false, 'the picture stops while hidden');
    assert.equal(await tones(), tonesWhenHidden, 'no tone while hidden');

    await setHidden(false);
    assert.equal(await page.locator('#paused').innerText(), 'Paused: press a key or tap to go on');
    assert.equal(await page.locator('#paused').isVisible(), true);
    assert.equal(await changesWithin(500), false, 'the pause lasts until a key');
    await page.keyboard.press('q');
    assert.equal(await page.locator('#paused').isVisible(), false);
    assert.equal(await changesWithin(1000), true, 'the picture goes on');
    assert.ok(await tonesWithin(15000), 'the tones go on');
    await page.close();
  });

  test('after the first visit the page plays offline', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForState(page, 'running');
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await context.setOffline(true);
    await page.reload();
    await waitForState(page, 'running');
    await waitForScreen(page, 'the menu, offline', showsMenu);
    const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
    assert.ok(manifest.icons.some((icon) => icon.sizes === '512x512'), 'the app has its icon');
    await context.close();
  });
});

// The page on other devices, in Debian's chromium: a phone's touch screen, a
// controller, a hidden tab, and no network after the first visit.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

import {
  chromiumOptions, leftmostInCourt, pageDir, screenColours, seenWithin, showsCourt, showsMenu, showsText, textAt,
  topmostInCourt, touchScreen, waitForScreen, waitForState, waitMs,
} from './screen.mjs';
import { serve } from './serve.mjs';
import { inflateSync } from 'node:zlib';

const player1Colour = 1;
const playerColours = [0, 1, 2];
const showsSpeedQuestion = showsText(12, 7, 'What game speed (0-15)? ');
const showsInstructions = showsText(25, 1, 'Press any key to continue, F8 to Exit');

// A PNG's pixels (8 bits a channel, as the browser's screenshots are): width, height, channels and the bytes.
function decodePng(buffer) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 4;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = body[9] === 6 ? 4 : 3;
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let value = raw[y * (stride + 1) + 1 + i];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + i] = value & 255;
    }
  }
  return { width, height, channels, pixels };
}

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

  // Input events as the page's controls send them, straight to the host.
  const sendPad = (page, pad, direction, down) => page.evaluate(([p, d, isDown]) => {
    const events = Module.qxPageEvents;
    Module.qxPage.send(isDown ? events.kinds.padDown : events.kinds.padUp, events.sources[p], d);
  }, [pad, direction, down]);
  const right = 1;
  const up = 2;
  const down = 3;

  test('on a phone, the on-screen controls play a two-player game, several fingers at once', async () => {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForState(page, 'running');
    await waitForScreen(page, 'the menu', showsMenu);
    assert.equal(await page.locator('body').getAttribute('data-controls'), 'on');

    // Around the canvas, never over it, large enough for a thumb, in both orientations.
    const checkSizes = async (names) => {
      for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
        await page.setViewportSize(viewport);
        const court = await page.locator('#screen').boundingBox();
        assert.ok(Math.abs(court.width / court.height - 4 / 3) < 0.01, `4:3 in ${viewport.width} x ${viewport.height}`);
        for (const name of names) {
          const box = await key(page, name).boundingBox();
          assert.ok(box.width >= 44 && box.height >= 44, `${name} is at least 44 px`);
          const overlaps = box.x < court.x + court.width && court.x < box.x + box.width &&
            box.y < court.y + court.height && court.y < box.y + box.height;
          assert.ok(!overlaps, `${name} is off the court`);
          assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width && box.y + box.height <= viewport.height,
            `${name} is on the screen`);
        }
      }
      await page.setViewportSize({ width: 390, height: 844 });
    };
    await checkSizes(['I', 'B', 'Esc Menu', 'F1 Options', 'F8 Quit']);

    // Outside play the pads are not there, and what they would send types nothing:
    // player 2's up is I, which at the menu would show the instructions.
    assert.equal(await key(page, 'Player 1 up').isVisible(), false);
    assert.equal(await key(page, 'Y').isVisible(), false);
    await sendPad(page, 'touchPad2', up, true);
    await sendPad(page, 'touchPad2', up, false);
    assert.equal(await seenWithin(page, 1000, showsInstructions), false, "player 2's pad opens nothing at the menu");
    await key(page, 'B').tap();
    await waitForScreen(page, 'the players question', showsText(12, 6, 'How many players (1 or 2)? '));
    await waitForMoment(page, 'players');
    assert.equal(await key(page, 'B').isVisible(), false);
    await key(page, '2').tap();
    await waitForScreen(page, 'the speed question', showsSpeedQuestion);
    await waitForMoment(page, 'speed');
    // Player 1's up is W, player 2's down the comma, which would end the entry.
    await sendPad(page, 'touchPad1', up, true);
    await sendPad(page, 'touchPad2', down, true);
    await page.waitForTimeout(700);
    await sendPad(page, 'touchPad1', up, false);
    await sendPad(page, 'touchPad2', down, false);
    assert.ok(showsSpeedQuestion(await screenColours(page)), 'no pad ended the entry');
    await key(page, '1').tap();
    await key(page, 'Backspace').tap();
    await key(page, '0').tap();
    await key(page, 'Enter').tap();
    const start = await waitForScreen(page, 'the court', showsCourt);
    await waitForMoment(page, 'play');
    assert.equal(await key(page, 'Player 2 up').isVisible(), true, "player 2's pad in a two-player game");
    assert.equal(await key(page, 'Enter').isVisible(), false);
    await checkSizes(['Player 1 up', 'Player 1 left', 'Player 2 right', 'Player 2 down', 'Esc Menu']);
    const pad1 = await key(page, 'Player 1 left').boundingBox();
    const pad2 = await key(page, 'Player 2 right').boundingBox();
    assert.ok(pad1.x < 390 / 2 && pad2.x > 390 / 2, 'player 1 at the left, player 2 at the right');
    // Each pad in its player's colour, the one whose turn it is marked.
    const pads = await page.evaluate(() => ['pad1', 'pad2'].map((id) => {
      const pad = document.getElementById(id);
      return { colour: getComputedStyle(pad.querySelector('button')).color, lit: getComputedStyle(pad).boxShadow !== 'none' };
    }));
    assert.deepEqual(pads.map((pad) => pad.colour), ['rgb(85, 255, 255)', 'rgb(255, 85, 255)']);
    const turn = await page.evaluate(() => document.body.dataset.turn);
    assert.deepEqual(pads.map((pad) => pad.lit), [turn === '1', turn === '2']);

    // Player 1 has the turn. Holding right moves the paddle (the first step at
    // once, then repeats) while another finger holds player 2's pad.
    assert.equal(turn, '1');
    const left = leftmostInCourt(start, player1Colour);
    const fingers = await touchScreen(page);
    await fingers.down('Player 2 left');
    await fingers.down('Player 1 right');
    await waitForScreen(page, 'paddle 1 moved right', (colours) => leftmostInCourt(colours, player1Colour) >= left + 30);
    await fingers.close();
    // The pressed look ends with the finger.
    await page.waitForFunction(() => document.querySelectorAll('#play .down').length === 0, null, { timeout: waitMs });

    // F1's options: the digits at the speed question, then only Y and N at the
    // reset question; N goes back to play. Player 1's pad held into the
    // question (its repeats typed in play) answers nothing there.
    const before = leftmostInCourt(await screenColours(page), player1Colour);
    await sendPad(page, 'touchPad1', right, true);
    await waitForScreen(page, 'paddle 1 repeating right', (colours) => leftmostInCourt(colours, player1Colour) >= before + 20);
    await key(page, 'F1 Options').tap();
    await waitForMoment(page, 'speed');
    assert.equal(await seenWithin(page, 2000, (colours) => !showsSpeedQuestion(colours) || /[0-9A-Z,]/.test(textAt(colours, 12, 31, 2))),
      false, 'the held pad typed into the speed question');
    await sendPad(page, 'touchPad1', right, false);
    assert.equal(await key(page, '9').isVisible(), true);
    assert.equal(await key(page, 'Player 1 up').isVisible(), false);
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
      await key(page, 'Esc Menu').tap();
      if (await seenWithin(page, 2500, showsMenu)) break;
      assert.ok(tries < 3, 'Esc goes back to the menu');
    }
    await key(page, 'I').tap();
    await waitForScreen(page, 'the instructions', showsInstructions);
    await waitForMoment(page, 'any-key');
    assert.equal(await key(page, 'Any key').isVisible(), true);
    // Where any key goes on, a tap on the court does.
    const page1 = await screenColours(page);
    await page.locator('#screen').tap();
    await waitForScreen(page, 'the next page', (colours) => showsInstructions(colours) &&
      JSON.stringify(colours) !== JSON.stringify(page1));

    // F8 on the screen asks first; Go on goes on, Quit ends, and no control is left.
    await key(page, 'F8 Quit').tap();
    assert.equal(await page.getByRole('alertdialog', { name: 'End the game?' }).isVisible(), true);
    assert.equal(await page.locator('body').getAttribute('data-paused'), 'true');
    await key(page, 'Go on').tap();
    await page.waitForFunction(() => document.body.dataset.paused === 'false');
    assert.equal(await page.locator('body').getAttribute('data-state'), 'running');
    await key(page, 'F8 Quit').tap();
    await key(page, 'Quit').tap();
    await waitForState(page, 'ended');
    for (const name of ['Esc Menu', 'F1 Options', 'F8 Quit', 'Any key', 'Player 1 up']) {
      assert.equal(await key(page, name).isVisible(), false, `no ${name} after the end`);
    }
    await context.close();
  });

  // How far the moving player's paddle goes while its right is held for 1 s of
  // the page's clock, with or without the other player's finger resting on its pad.
  // (The clock is paused from the start: only the test moves it, however busy the machine.)
  async function stepsOfTheMovingPlayer(speed, otherHeld) {
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    const start = new Date(2026, 0, 1, 13, 37, 5);
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start.getTime() + 1);
    await page.goto(server.url);
    const runUntil = async (what, check) => {
      for (let pageMs = 0; pageMs <= 60000; pageMs += 100) {
        if (check(await screenColours(page))) return;
        await page.clock.runFor(100);
      }
      assert.fail(`${what} within 60 s of the page's clock`);
    };
    await runUntil('the menu', showsMenu);
    await key(page, 'B').tap();
    await runUntil('the players question', showsText(12, 6, 'How many players (1 or 2)? '));
    await key(page, '2').tap();
    await runUntil('the speed question', showsSpeedQuestion);
    for (const digit of String(speed)) await key(page, digit).tap();
    if (speed < 10) await key(page, 'Enter').tap();
    await runUntil('the court', showsCourt);
    await page.clock.runFor(100);
    const mover = Number(await page.evaluate(() => document.body.dataset.turn));
    const other = 3 - mover;
    const before = leftmostInCourt(await screenColours(page), playerColours[mover]);
    // The other thumb comes to rest while the moving player holds on.
    const fingers = await touchScreen(page);
    await fingers.down(`Player ${mover} right`);
    await page.clock.runFor(300);
    if (otherHeld) await fingers.down(`Player ${other} left`);
    await page.clock.runFor(700);
    const after = leftmostInCourt(await screenColours(page), playerColours[mover]);
    await fingers.close();
    await context.close();
    return after - before;
  }

  // A step is 10 px; where the press falls in a frame may make one step of difference.
  for (const [speed, least] of [[5, 50], [15, 20]]) {
    test(`on a tablet at speed ${speed}, the waiting player's pad takes nothing from the moving player's`, async () => {
      const alone = await stepsOfTheMovingPlayer(speed, false);
      assert.ok(alone >= least, `the paddle moved ${alone} px alone`);
      const withOther = await stepsOfTheMovingPlayer(speed, true);
      assert.ok(Math.abs(withOther - alone) <= 10, `${withOther} px with the other pad held, ${alone} px alone`);
    });
  }

  test('on a phone, a thumb that slides from right to down turns the paddle', async () => {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForScreen(page, 'the menu', showsMenu);
    for (const name of ['B', '1', '9', 'Enter']) await key(page, name).tap();
    const start = await waitForScreen(page, 'the court', showsCourt);
    await waitForMoment(page, 'play');
    const fingers = await touchScreen(page);
    await fingers.down('Player 1 right');
    const right = await waitForScreen(page, 'paddle 1 moved right',
      (colours) => leftmostInCourt(colours, player1Colour) >= leftmostInCourt(start, player1Colour) + 10);
    await fingers.slide('Player 1 right', 'Player 1 down');
    await waitForScreen(page, 'paddle 1 moved down',
      (colours) => topmostInCourt(colours, player1Colour) >= topmostInCourt(right, player1Colour) + 10);
    const lit = await page.evaluate(() => [...document.querySelectorAll('#pad1 .down')].map((b) => b.getAttribute('aria-label')));
    assert.deepEqual(lit, ['Player 1 down']);
    const turned = leftmostInCourt(await screenColours(page), player1Colour);
    await page.waitForTimeout(700);
    assert.equal(leftmostInCourt(await screenColours(page), player1Colour), turned, 'no more steps to the right');
    await fingers.close();
    await context.close();
  });

  // From the first paint to the menu with its keys: the layout's shift as the
  // browser measures it (every shift without a recent input, summed).
  for (const viewport of [{ width: 360, height: 640 }, { width: 844, height: 390 }, { width: 1024, height: 768 }]) {
    test(`loading on a ${viewport.width} x ${viewport.height} touch screen shifts the layout by under 0.01`, async () => {
      const context = await browser.newContext({ viewport, hasTouch: true, isMobile: viewport.width < 1000 });
      const page = await context.newPage();
      await page.addInitScript(() => {
        window.qxTestShift = 0;
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.qxTestShift += entry.value;
        }).observe({ type: 'layout-shift', buffered: true });
      });
      await page.goto(server.url);
      await waitForScreen(page, 'the menu', showsMenu);
      await waitForMoment(page, 'menu');
      await key(page, 'B').waitFor({ state: 'visible' });
      // Shifts are reported after the frame that made them.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const shift = await page.evaluate(() => window.qxTestShift);
      assert.ok(shift < 0.01, `the layout shifted by ${shift.toFixed(4)}`);
      await context.close();
    });
  }

  // A grid of lone lit pixels on the canvas, seen in device pixels: each lit
  // pixel's light over the device pixels it should cover, across and down, is
  // the same for every one (a picture scaled by 2.25 with "pixelated" shows
  // pixels 2 and 3 device pixels wide).
  for (const device of [{ viewport: { width: 360, height: 640 }, deviceScaleFactor: 2, isMobile: true },
    { viewport: { width: 1024, height: 768 }, deviceScaleFactor: 1.5, isMobile: false }]) {
    const { width, height } = device.viewport;
    test(`at ${width} x ${height}, ${device.deviceScaleFactor} device pixels a pixel, the pixels come out even`, async () => {
      const context = await browser.newContext({ ...device, hasTouch: true });
      const page = await context.newPage();
      await page.goto(server.url);
      await waitForScreen(page, 'the menu', showsMenu);
      await page.evaluate(() => {
        const rgba = new Uint8Array(320 * 200 * 4);
        for (let y = 0; y < 200; ++y) {
          for (let x = 0; x < 320; ++x) {
            const lit = x % 2 === 0 && y % 2 === 0 ? 255 : 0;
            rgba.set([lit, lit, lit, 255], (y * 320 + x) * 4);
          }
        }
        Module.qxPage.draw(rgba, 0, 0, 0, 320, 200);
      });
      const shot = decodePng(await page.locator('#screen').screenshot());
      const light = (x, y) => shot.pixels[(y * shot.width + x) * shot.channels] / 255;
      // The light over [from, to) along a line of device pixels.
      const over = (from, to, at) => {
        let sum = 0;
        for (let d = Math.floor(from); d < Math.ceil(to); ++d) sum += light(d, at) * (Math.min(to, d + 1) - Math.max(from, d));
        return sum;
      };
      const spread = (count, size, line) => {
        const each = [];
        for (let n = 4; n < count - 4; n += 2) each.push(line(n * size, (n + 1) * size));
        return Math.max(...each) - Math.min(...each);
      };
      const w = shot.width / 320;
      const h = shot.height / 200;
      const across = spread(320, w, (from, to) => over(from, to, Math.floor(100.5 * h)));
      const transposed = (from, to) => {
        let sum = 0;
        const x = Math.floor(160.5 * w);
        for (let d = Math.floor(from); d < Math.ceil(to); ++d) sum += light(x, d) * (Math.min(to, d + 1) - Math.max(from, d));
        return sum;
      };
      const down = spread(200, h, transposed);
      assert.ok(across < 0.5 && down < 0.5,
        `each pixel ${w.toFixed(2)} x ${h.toFixed(2)} device pixels: their light differs by ${across.toFixed(2)} across, ${down.toFixed(2)} down`);
      await context.close();
    });
  }

  test('on a small phone the screen is as wide as the phone and never moves between the menu, the prompts and play', async () => {
    const context = await browser.newContext({ viewport: { width: 360, height: 640 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await page.addInitScript(() => {
      window.qxTestShifts = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          const moved = entry.sources.map((source) => source.node && (source.node.id || source.node.textContent.trim()));
          window.qxTestShifts.push(`${entry.value.toFixed(4)}: ${moved.join(', ')}`);
        }
      }).observe({ type: 'layout-shift', buffered: true });
    });
    await page.goto(server.url);
    await waitForScreen(page, 'the menu', showsMenu);
    await page.waitForTimeout(300);
    const shiftsAtTheMenu = await page.evaluate(() => window.qxTestShifts.length);
    const boxes = [];
    const screen = async (moment) => {
      await waitForMoment(page, moment);
      await page.waitForTimeout(200);
      boxes.push(await page.locator('#screen').boundingBox());
    };
    await screen('menu');
    await key(page, 'B').tap();
    await screen('players');
    await key(page, '2').tap();
    await screen('speed');
    await key(page, '0').tap();
    await key(page, 'Enter').tap();
    await screen('play');
    await key(page, 'F1 Options').tap();
    await screen('speed');
    assert.ok(boxes[0].width >= 359, `the screen is ${boxes[0].width} px wide`);
    for (const box of boxes) assert.deepEqual(box, boxes[0]);
    assert.deepEqual(await page.evaluate((n) => window.qxTestShifts.slice(n), shiftsAtTheMenu), [], 'no layout shift');
    await context.close();
  });

  test('on a phone, a whole two-player match is played with the on-screen controls', async () => {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    // The page's clock runs only as the test lets it (paused from the start: no real time flows
    // into it, as it did while the page loaded), so a match of a minute takes seconds and every run
    // plays alike however busy the machine: the time of day seeds the serves, and this one's all
    // pass player 1's paddle.
    const start = new Date(2026, 0, 1, 13, 37, 7);
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start.getTime() + 1);
    await page.goto(server.url);
    // The win's budget is well over a match's length.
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
    const left = leftmostInCourt(await screenColours(page), player1Colour);
    const release = await holdTouches(page, ['Player 1 left']);
    await runUntil('paddle 1 moved left', (colours) => leftmostInCourt(colours, player1Colour) < left);
    await release();
    await runUntil('0 to 10', (colours) => scores(colours).join() === ' 0,10', 480000);
    // Player 1's thumb rests on its pad through the winning miss: the winner's
    // prompt waits for a key of its own all the same.
    await sendPad(page, 'touchPad1', down, true);
    await runUntil("player 2's win", showsText(3, 13, 'PLAYER 2 WINS!'), 60000);
    assert.deepEqual(scores(await screenColours(page)), [' 0', '11']);
    await page.waitForFunction(() => document.body.dataset.moment === 'any-key');
    await page.clock.runFor(4000);
    assert.ok(showsText(24, 13, 'Press Any Key')(await screenColours(page)), 'the held pad answered the prompt');
    await sendPad(page, 'touchPad1', down, false);

    // Any key, then the speed question of the next match.
    await key(page, 'Any key').tap();
    await runUntil('the speed question after the win', showsText(12, 7, 'What game speed (0-15)? '));
    await key(page, '1').tap();
    await key(page, '5').tap();
    await runUntil('the next match', (colours) => showsCourt(colours) && scores(colours).join() === ' 0, 0');
    await context.close();
  });

  test('a controller alone plays a game at speed 7, pauses, goes back to the menu and answers the question of F8', async () => {
    const page = await browser.newPage();
    // Two controllers in the standard mapping, whose buttons the test presses.
    await page.addInitScript(() => {
      const button = () => ({ pressed: false, touched: false, value: 0 });
      const pad = (index) => ({ id: 'test pad', index, connected: true, mapping: 'standard', timestamp: 0,
        axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, button) });
      window.qxTestPads = [pad(0), pad(1)];
      // Every read of the controllers is counted, so a test can wait for the page to see a release.
      window.qxTestReads = 0;
      navigator.getGamepads = () => {
        window.qxTestReads += 1;
        return [window.qxTestPads[0], window.qxTestPads[1], null, null];
      };
    });
    const set = (pad, button, pressed) =>
      page.evaluate(([p, b, down]) => { window.qxTestPads[p].buttons[b].pressed = down; }, [pad, button, pressed]);
    // A button held until the page shows what it leads to (the page reads the controllers every 16 ms).
    // The page has read the controllers since the last change: it has seen a button let go.
    const seenLetGo = async () => {
      const reads = await page.evaluate(() => window.qxTestReads);
      await page.waitForFunction((before) => window.qxTestReads > before, reads, { timeout: 20000 });
    };
    const press = async (pad, button, what, check) => {
      await set(pad, button, true);
      await waitForScreen(page, what, check);
      await set(pad, button, false);
      await seenLetGo();
    };
    const [a, b, leftShoulder, back, start, dpadUp, dpadDown, dpadRight] = [0, 1, 4, 8, 9, 12, 13, 15];
    const speedDigit = (digit) => showsText(12, 31, digit);
    const until = (check) => page.waitForFunction(check, null, { timeout: 20000 });
    const asked = () => !document.getElementById('quit-ask').hidden;
    const notAsked = () => document.getElementById('quit-ask').hidden;
    await page.goto(server.url);
    await waitForState(page, 'running');
    await waitForScreen(page, 'the menu', showsMenu);
    // Controller 2's up is player 2's I: nothing at the menu.
    await set(1, dpadUp, true);
    assert.equal(await seenWithin(page, 1000, showsInstructions), false);
    await set(1, dpadUp, false);
    await press(0, a, 'the players question', showsText(12, 6, 'How many players (1 or 2)? '));
    await press(0, a, 'the speed question', showsSpeedQuestion);
    // The d-pad and the shoulders step the digit shown, A enters it.
    await press(0, dpadDown, 'a 9', speedDigit('9'));
    await press(0, dpadDown, 'an 8', speedDigit('8'));
    await press(0, leftShoulder, 'a 7', speedDigit('7'));
    await press(0, a, 'the court', showsCourt);
    const begin = await screenColours(page);
    const left = leftmostInCourt(begin, player1Colour);

    await set(0, dpadRight, true);
    await waitForScreen(page, 'paddle 1 moved right', (colours) => leftmostInCourt(colours, player1Colour) >= left + 30);
    await set(0, dpadRight, false);
    // The left stick steers as well.
    await page.evaluate(() => { window.qxTestPads[0].axes[0] = -1; });
    await waitForScreen(page, 'paddle 1 back to the left', (colours) => leftmostInCourt(colours, player1Colour) <= left);
    await page.evaluate(() => { window.qxTestPads[0].axes[0] = 0; });

    // Start pauses, and ends the pause.
    await set(0, start, true);
    await until(() => document.body.dataset.paused === 'true');
    await set(0, start, false);
    await seenLetGo();
    await set(0, start, true);
    await until(() => document.body.dataset.paused === 'false');
    await set(0, start, false);
    // Back gives Esc once a press; a press that lands while the game holds after a miss (no key is
    // asked for then) is pressed again, as a player would.
    for (let attempt = 0; ; attempt += 1) {
      await set(0, back, true);
      const shown = await seenWithin(page, 3000, showsMenu);
      await set(0, back, false);
      if (shown) break;
      assert.ok(attempt < 4, 'Back never went back to the menu');
      await seenLetGo();
    }
    // Any button closes Help.
    await page.getByRole('button', { name: 'Help' }).click();
    await set(0, b, true);
    await until(() => document.getElementById('help').hidden);
    await set(0, b, false);
    await waitForScreen(page, 'the menu after Help', showsMenu);
    // Back at the menu asks F8's question: B goes on, A ends the game.
    await seenLetGo();
    await set(0, back, true);
    await until(asked);
    await set(0, back, false);
    await seenLetGo();
    await set(0, b, true);
    await until(notAsked);
    await set(0, b, false);
    await waitForScreen(page, 'the menu still', showsMenu);
    await seenLetGo();
    await set(0, back, true);
    await until(asked);
    await set(0, back, false);
    await seenLetGo();
    await set(0, a, true);
    await waitForState(page, 'ended');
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

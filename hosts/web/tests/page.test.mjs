// The page in Debian's chromium at a desk: from loading to play, the options on
// F1, the end on F8, an error stop, and the messages when the page cannot start.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

import {
  checkAccessibility, chromiumOptions, pageDir, pixelAt, screenColours, showsCourt, showsMenu, showsText, textAt,
  waitForScreen, waitForState, waitMs,
} from './screen.mjs';
import { serve } from './serve.mjs';

async function pressAndRecord(page, key) {
  await page.keyboard.press(key);
  return page.evaluate(() => window.qxTestKeys.pop());
}

describe('the page', () => {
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

  async function openPage(url) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(url);
    await page.waitForFunction(() => !['loading', 'failed'].includes(document.body.dataset.state), null, { timeout: waitMs });
    // Records, after the page's own handler, whether each key's default action was prevented.
    await page.evaluate(() => {
      window.qxTestKeys = [];
      window.addEventListener('keydown', (event) => window.qxTestKeys.push(event.defaultPrevented));
    });
    return { page, errors };
  }

  test('shows the screen at 4:3 in the room the bar leaves, pixels sharp, the keys in the help', async () => {
    const { page } = await openPage(server.url);
    for (const viewport of [{ width: 1200, height: 700 }, { width: 500, height: 900 }]) {
      await page.setViewportSize(viewport);
      const box = await page.locator('#screen').boundingBox();
      const bar = await page.locator('#bar').boundingBox();
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `4:3 in ${JSON.stringify(viewport)}`);
      assert.ok(box.y >= bar.y + bar.height - 0.5 && box.y + box.height <= viewport.height + 0.5, 'it fits under the bar');
      assert.ok(box.width >= viewport.width - 1 || box.height >= viewport.height - bar.height - 1, 'it fills');
    }
    // Each pixel a block of whole device pixels on the canvas, the browser smoothing only the rest.
    const held = await page.locator('#screen').evaluate((canvas) => [canvas.width % 320, canvas.height % 200,
      canvas.width / 320, canvas.getBoundingClientRect().width * devicePixelRatio / 320]);
    assert.deepEqual(held.slice(0, 2), [0, 0]);
    assert.ok(held[2] <= held[3] && held[3] < held[2] + 1, `${held[2]} whole device pixels a pixel of ${held[3]}`);
    // No touch screen: no on-screen controls.
    assert.equal(await page.getByRole('button', { name: 'Player 1 up' }).isVisible(), false);

    assert.equal(await page.locator('#help').isVisible(), false);
    await page.getByRole('button', { name: 'Help' }).click();
    assert.match(await page.locator('#help').innerText(), /A\s+J[\s\S]*D\s+L[\s\S]*W\s+I[\s\S]*X\s+,[\s\S]*Esc.*F1.*F8/);
    // Help is a modal dialog: Tab goes round its own controls only.
    assert.equal(await page.locator('#help').getAttribute('aria-modal'), 'true');
    const inHelp = () => page.evaluate(() => document.getElementById('help').contains(document.activeElement));
    const helpStops = await page.locator('#help').locator('button, input, select').count();
    for (let i = 0; i <= helpStops; ++i) {
      await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
      assert.equal(await inHelp(), true, `Tab ${i + 1} left Help`);
    }
    // The Help names the version the build is of.
    const version = /project\(quorvix VERSION ([0-9.]+)/.exec(
      readFileSync(join(process.env.QX_PAGE_SOURCE_DIR, '..', '..', 'CMakeLists.txt'), 'utf8'))[1];
    assert.equal(await page.locator('#help-version').innerText(), `Quorvix ${version}`);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#help').isVisible(), false);
    // Tab from the screen goes round the page and never out of it (which would pause the game).
    await page.locator('#screen').focus();
    const pageStops = await page.locator('button:visible, input:visible, select:visible, #screen').count();
    for (let i = 0; i <= pageStops; ++i) {
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement !== document.body && document.hasFocus()), true,
        `Tab ${i + 1} left the page`);
    }
    assert.equal(await page.evaluate(() => document.body.dataset.paused), 'false');
    assert.equal(await page.locator('meta[name="description"]').count(), 1);
    await page.close();
  });

  test('keeps its settings in the browser', async () => {
    const { page } = await openPage(server.url);
    await page.getByRole('button', { name: 'Sound on' }).click();
    await page.getByLabel('Volume').fill('20');
    await page.getByRole('button', { name: 'Help' }).click();
    await page.getByLabel('Held keys repeat').selectOption('fast');
    await page.getByLabel('On-screen controls').selectOption('on');
    await page.getByLabel('Pause while the page is hidden or loses focus').uncheck();
    await page.reload();
    await waitForState(page, 'running');
    assert.equal(await page.getByRole('button', { name: 'Sound off' }).getAttribute('aria-pressed'), 'false');
    assert.equal(await page.getByLabel('Volume').inputValue(), '20');
    assert.equal(await page.getByLabel('Held keys repeat').inputValue(), 'fast');
    assert.equal(await page.getByLabel('Pause while the page is hidden or loses focus').isChecked(), false);
    // Shown on request, though this is no touch screen (the pads in play only).
    assert.equal(await page.getByRole('button', { name: 'Esc Menu' }).isVisible(), true);
    await page.close();
  });

  test("starts with the settings table's defaults, and takes over what it kept under its old names once", async () => {
    const { page: fresh } = await openPage(server.url);
    assert.equal(await fresh.getByRole('button', { name: 'Sound on' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await fresh.getByLabel('Volume').inputValue(), '100');
    assert.equal(await fresh.getByLabel('Held keys repeat').inputValue(), 'reference');
    assert.equal(await fresh.getByLabel('Pause while the page is hidden or loses focus').isChecked(), true);
    await fresh.close();

    const page = await browser.newPage();
    await page.addInitScript(() => {
      if (sessionStorage.getItem('qxTestOld') !== null) return;
      sessionStorage.setItem('qxTestOld', '1');
      localStorage.setItem('quorvix.settings',
        JSON.stringify({ sound: false, volume: 20, repeat: 'fast', pauseHidden: false, controls: 'on' }));
    });
    const kept = {
      mute: 'on', volume: '45', key_repeat: 'fast', pause_when_inactive: 'off', on_screen_controls: 'on',
      keys_player1: 'a d w x', keys_player2: 'j l i ,', key_pause: 'pause', palette: 'game', soft_flashes: 'auto',
    };
    for (const load of ['first', 'again']) {
      if (load === 'first') await page.goto(server.url);
      else await page.reload();
      await waitForState(page, 'running');
      assert.equal(await page.getByRole('button', { name: 'Sound off' }).getAttribute('aria-pressed'), 'false', load);
      // The same amplitude as 20 on the old straight line.
      assert.equal(await page.getByLabel('Volume').inputValue(), '45', load);
      assert.equal(await page.getByLabel('Held keys repeat').inputValue(), 'fast', load);
      assert.equal(await page.getByLabel('Pause while the page is hidden or loses focus').isChecked(), false, load);
      assert.equal(await page.getByRole('button', { name: 'Esc Menu' }).isVisible(), true, load);
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('quorvix.settings'))), kept, load);
    }
    await page.close();
  });

  test('plays from the menu, shows the options on F1 and ends on F8', async () => {
    const { page, errors } = await openPage(server.url);
    await waitForScreen(page, 'the menu', showsMenu);
    assert.equal(await pressAndRecord(page, 'b'), true, 'a key of the game keeps the browser out');
    await waitForScreen(page, 'the players question', showsText(12, 6, 'How many players (1 or 2)? '));
    await page.keyboard.press('2');
    await waitForScreen(page, 'the speed question', showsText(12, 7, 'What game speed (0-15)? '));
    await page.keyboard.press('0');
    await page.keyboard.press('Enter');

    const play = await waitForScreen(page, 'the court', showsCourt);
    assert.equal(pixelAt(play, 23, 39), 3, "the front outline's top-left corner");
    assert.equal(pixelAt(play, 295, 159), 3, "the front outline's bottom-right corner");
    // Player 1's paddle at the top left of its box (68, 93), in player 1's colour.
    assert.equal(pixelAt(play, 68, 99), 1, "the paddle's left edge");
    assert.equal(pixelAt(play, 80, 93), 1, "the paddle's top edge");
    assert.equal(pixelAt(play, 80, 99), 0, "the paddle's hollow");
    assert.equal(textAt(play, 3, 5, 2), ' 0', "player 1's score");
    assert.equal(textAt(play, 3, 34, 2), ' 0', "player 2's score");
    assert.ok(!play.includes(-1), 'every pixel is in a palette colour');

    assert.equal(await pressAndRecord(page, 'F1'), true, 'F1 does not reach the browser');
    await waitForScreen(page, 'the options', showsText(12, 7, 'What game speed (0-15)? '));
    // Answering the reset question restarts play by unwinding through the waits.
    await page.keyboard.press('1');
    await page.keyboard.press('Enter');
    await waitForScreen(page, 'the reset question', showsText(15, 9, 'Reset scores (y/n)? '));
    await page.keyboard.press('y');
    await waitForScreen(page, 'the court again', showsCourt);
    await page.keyboard.press('F1');
    await waitForScreen(page, 'the options again', showsText(12, 7, 'What game speed (0-15)? '));

    assert.equal(await page.locator('#ended').isVisible(), false);
    assert.equal(await pressAndRecord(page, 'F8'), true, 'F8 does not reach the browser');
    await waitForState(page, 'ended');
    assert.match(await page.locator('#ended-text').innerText(), /game has ended/);
    const last = await screenColours(page);
    assert.equal(textAt(last, 12, 7, 24), 'What game speed (0-15)? ', 'the last picture stays');

    await page.getByRole('button', { name: 'Play again' }).click();
    await waitForState(page, 'running');
    await waitForScreen(page, 'the menu again', showsMenu);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('puts tones on the audio clock at their program times: a tone that follows joins the last', async () => {
    const page = await browser.newPage();
    // Every value the page puts on the audio clock, with its time.
    await page.addInitScript(() => {
      window.qxTestAudio = [];
      const setValueAtTime = AudioParam.prototype.setValueAtTime;
      AudioParam.prototype.setValueAtTime = function (value, time) {
        window.qxTestAudio.push([value, time]);
        return setValueAtTime.call(this, value, time);
      };
    });
    await page.goto(server.url);
    await waitForState(page, 'running');
    await page.keyboard.press('Shift');  // the first key lets the page sound
    // Pairs of tones as the platform starts them: program times in ms, the
    // second one a little after the first one's end (the wait's lateness), or later.
    const cases = [
      { gapMs: 0, heardGapMs: 0 },
      { gapMs: 3, heardGapMs: 0 },
      { gapMs: 40, heardGapMs: 40 },
    ];
    for (const { gapMs, heardGapMs } of cases) {
      const placed = await page.evaluate(async (gap) => {
        await new Promise((resolve) => setTimeout(resolve, 500));  // the graph rests between cases
        window.qxTestAudio = [];
        const now = 100000;
        Module.qxPage.tone(440, now, 55, now);
        Module.qxPage.tone(880, now + 55 + gap, 27.5, now + 55 + gap);
        await new Promise((resolve) => setTimeout(resolve, 200));
        return window.qxTestAudio;
      }, gapMs);
      const frequencies = placed.filter(([value]) => value > 20);
      const offs = placed.filter(([value]) => value === 0);
      assert.deepEqual(frequencies.map(([hz]) => hz), [440, 880], `two tones, gap ${gapMs} ms`);
      const firstEnd = offs[0][1];
      assert.ok(Math.abs(firstEnd - frequencies[0][1] - 0.055) < 1e-6, 'the first lasts its time');
      const heardGap = (frequencies[1][1] - firstEnd) * 1000;
      assert.ok(Math.abs(heardGap - heardGapMs) < 1, `gap ${gapMs} ms is heard as ${heardGap.toFixed(2)} ms`);
    }
    await page.close();
  });

  test("keeps an error stop's message readable on the canvas", async () => {
    // A title file whose first byte is not the file kind's mark.
    const { page } = await openPage(`${server.url}broken/`);
    await waitForState(page, 'stopped');
    assert.match(await page.locator('#ended-text').innerText(), /Bad file mode in line 11012/);
    const colours = await screenColours(page);
    assert.equal(textAt(colours, 1, 1, 27), 'Bad file mode in line 11012');
    // The note sits below the message's row, and nothing dims the canvas.
    const canvas = await page.locator('#screen').boundingBox();
    const note = await page.locator('#ended-text').boundingBox();
    assert.ok(note.y > canvas.y + canvas.height / 25, 'the first row stays clear');
    assert.equal(await page.locator('#ended').evaluate((e) => getComputedStyle(e).backgroundColor), 'rgba(0, 0, 0, 0)');
    await page.close();
  });

  test('Tab and Shift+Tab leave the canvas for the bar, with a ring where the focus is', async () => {
    const { page } = await openPage(server.url);
    await waitForScreen(page, 'the menu', showsMenu);
    const focused = () => page.evaluate(() => {
      const element = document.activeElement;
      return { id: element.id, inBar: element.closest('#bar') !== null, outline: getComputedStyle(element).outlineStyle };
    });
    assert.equal((await focused()).id, 'screen', 'the game has the keys from the start');
    await page.keyboard.press('Shift+Tab');
    const back = await focused();
    assert.ok(back.inBar, 'Shift+Tab goes back to the bar');
    assert.notEqual(back.outline, 'none', 'with a visible ring');
    await page.keyboard.press('Tab');
    const screen = await focused();
    assert.equal(screen.id, 'screen');
    assert.notEqual(screen.outline, 'none', 'the screen shows its ring too');
    await page.keyboard.press('Tab');
    assert.notEqual((await focused()).id, 'screen', 'Tab leaves the canvas');
    // The game took no Tab: the menu still waits for its letter.
    assert.ok(showsMenu(await screenColours(page)));
    await page.close();
  });

  test('Help holds the game and closing it goes on; Pause and Full screen show their state', async () => {
    const { page } = await openPage(server.url);
    await waitForScreen(page, 'the menu', showsMenu);
    for (const name of ['b', '1', '0', 'Enter']) await page.keyboard.press(name);
    await waitForScreen(page, 'the court', showsCourt);
    const paused = () => page.evaluate(() => document.body.dataset.paused);
    await page.getByRole('button', { name: 'Help' }).click();
    await page.waitForFunction(() => document.body.dataset.paused === 'true');
    assert.match(await page.locator('#help').innerText(), /touch screen[\s\S]*Controllers/);
    await page.getByRole('button', { name: 'Close' }).click();
    await page.waitForFunction(() => document.body.dataset.paused === 'false');
    const pause = page.getByRole('button', { name: 'Pause' });
    assert.equal(await pause.getAttribute('aria-pressed'), 'false');
    await pause.click();
    await page.waitForFunction(() => document.getElementById('pause').getAttribute('aria-pressed') === 'true');
    assert.equal(await paused(), 'true');
    // Help opened in a pause leaves the pause when it closes.
    await page.getByRole('button', { name: 'Help' }).click();
    await page.keyboard.press('Escape');
    await page.locator('#help').waitFor({ state: 'hidden' });
    assert.equal(await paused(), 'true');
    await pause.click();
    await page.waitForFunction(() => document.getElementById('pause').getAttribute('aria-pressed') === 'false');
    assert.equal(await page.getByRole('button', { name: 'Full screen' }).getAttribute('aria-pressed'), 'false');
    await page.close();
  });

  test('has no accessibility violation at the menu, in play and in Help, at a desk and on a phone (axe-core)', async () => {
    for (const device of [{}, { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }]) {
      const context = await browser.newContext(device);
      const page = await context.newPage();
      const where = device.hasTouch ? 'a phone' : 'a desk';
      await page.goto(server.url);
      await waitForState(page, 'running');
      await waitForScreen(page, 'the menu', showsMenu);
      await checkAccessibility(page, `the menu on ${where}`);
      for (const name of ['b', '2', '0', 'Enter']) await page.keyboard.press(name);
      await waitForScreen(page, 'the court', showsCourt);
      await page.waitForFunction(() => document.body.dataset.moment === 'play');
      await checkAccessibility(page, `play on ${where}`);
      await page.getByRole('button', { name: 'Help' }).click();
      await checkAccessibility(page, `Help on ${where}`);
      // All of Help on the screen, nothing cut off at the side.
      const fits = await page.evaluate(() => {
        const help = document.getElementById('help');
        const box = help.getBoundingClientRect();
        const inside = [...help.querySelectorAll('select, button, table')].every((element) => {
          const part = element.getBoundingClientRect();
          return part.left >= box.left && part.right <= box.right && element.scrollWidth <= element.clientWidth + 1;
        });
        return inside && help.scrollWidth <= help.clientWidth && box.right <= innerWidth && box.bottom <= innerHeight;
      });
      assert.ok(fits, `Help fits on ${where}`);
      await context.close();
    }
  });

  // Each way the page cannot start says so in plain words, and what to do.
  const failures = [
    {
      what: 'a missing quorvix.wasm',
      prepare: (page) => page.route('**/quorvix.wasm', (route) => route.fulfill({ status: 404, body: 'Not found' })),
      url: () => server.url,
      says: [/could not be downloaded/, /missing on the server/, /Try again/],
      again: true,
    },
    {
      what: 'a damaged quorvix.wasm',
      prepare: (page) => page.route('**/quorvix.wasm', (route) => route.fulfill({ status: 200, body: 'not a program' })),
      url: () => server.url,
      says: [/download of the game failed/, /damaged/, /Try again/],
      again: true,
    },
    {
      what: 'a page opened from file://',
      prepare: async () => {},
      url: () => `file://${pageDir}/index.html`,
      says: [/file:\/\//, /Serve the folder/, /\.\/web\.sh/],
      again: false,
    },
    {
      what: 'a browser without WebAssembly',
      prepare: (page) => page.addInitScript(() => delete window.WebAssembly),
      url: () => server.url,
      says: [/needs WebAssembly/],
      again: false,
    },
  ];
  for (const failure of failures) {
    test(`says what failed and what to do on ${failure.what}`, async () => {
      const page = await browser.newPage();
      await failure.prepare(page);
      await page.goto(failure.url());
      await waitForState(page, 'failed');
      const note = await page.locator('#note').innerText();
      for (const words of failure.says) assert.match(note, words);
      assert.doesNotMatch(note, /Loading|ASSERTIONS|-s[A-Z]/, 'no endless loading, no build flag');
      // Where the screen will be, and no control left that does nothing.
      const frame = await page.locator('#frame').boundingBox();
      const text = await page.locator('#note').boundingBox();
      const middle = text.x + text.width / 2;
      assert.ok(Math.abs(middle - (frame.x + frame.width / 2)) < 2 && text.y > frame.y && text.y < frame.y + frame.height,
        'the note is centred on the screen');
      assert.equal(await page.getByRole('button', { name: 'Esc Menu' }).isVisible(), false);
      assert.equal(await page.getByRole('button', { name: 'Try again' }).isVisible(), failure.again);
      if (failure.again) {
        // Once the file arrives whole, trying again starts the game.
        await page.unrouteAll();
        await page.getByRole('button', { name: 'Try again' }).click();
        await waitForState(page, 'running');
        await waitForScreen(page, 'the menu after trying again', showsMenu);
      }
      await page.close();
    });
  }
});

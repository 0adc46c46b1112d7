// The page in Debian's chromium: from loading to play, the options on F1, the end on F8 and an error stop.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

import { serve } from './serve.mjs';

const pageDir = process.env.QX_WEB_PAGE_DIR;
const palette = [[0x00, 0x00, 0x00], [0x55, 0xff, 0xff], [0xff, 0x55, 0xff], [0xff, 0xff, 0xff]];
const waitMs = 20000;

// The glyphs of codes 0-255 as the build generated them: eight rows of bits each.
function readGlyphs(path) {
  const rows = [...readFileSync(path, 'utf8').matchAll(/\{\{([^}]*)\}\}/g)].map((m) =>
    m[1].split(',').map((hex) => parseInt(hex, 16)),
  );
  assert.equal(rows.length, 256, `${path} holds 256 glyphs`);
  return rows;
}
const glyphs = readGlyphs(process.env.QX_FONT_TABLE);

// The canvas as colour numbers, row by row; -1 for a colour off the palette.
async function screenColours(page) {
  const rgba = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data);
  });
  const colours = new Array(320 * 200);
  for (let i = 0; i < colours.length; ++i) {
    const [r, g, b] = rgba.slice(i * 4, i * 4 + 3);
    colours[i] = palette.findIndex((c) => c[0] === r && c[1] === g && c[2] === b);
  }
  return colours;
}

// The text of count cells from (row, column), both from 1; '?' for a cell that shows no glyph.
function textAt(colours, row, column, count) {
  let text = '';
  for (let c = column; c < column + count; ++c) {
    const code = glyphs.findIndex((glyph) =>
      glyph.every((bits, y) =>
        [...Array(8).keys()].every((x) => {
          const pixel = colours[(8 * (row - 1) + y) * 320 + 8 * (c - 1) + x];
          return pixel === ((bits >> (7 - x)) & 1 ? 3 : 0);
        }),
      ),
    );
    // A blank cell is a space, though code 0 and 255 look the same.
    text += code < 0 ? '?' : code === 0 || code === 255 ? ' ' : String.fromCharCode(code);
  }
  return text;
}

const pixelAt = (colours, x, y) => colours[y * 320 + x];

// Poll the canvas until check(colours) holds; fails with what was last seen.
async function waitForScreen(page, what, check) {
  const deadline = Date.now() + waitMs;
  let colours;
  for (;;) {
    colours = await screenColours(page);
    if (check(colours)) return colours;
    if (Date.now() > deadline) {
      const grid = [...Array(25).keys()].map((r) => textAt(colours, r + 1, 1, 40)).join('\n');
      assert.fail(`the page never showed ${what}; it showed:\n${grid}`);
    }
    await page.waitForTimeout(50);
  }
}

const showsText = (row, column, text) => (colours) => textAt(colours, row, column, text.length) === text;

async function pressAndRecord(page, key) {
  await page.keyboard.press(key);
  return page.evaluate(() => window.qxTestKeys.pop());
}

describe('the page', () => {
  let server;
  let browser;

  before(async () => {
    server = await serve(pageDir);
    browser = await chromium.launch({
      executablePath: process.env.QX_CHROMIUM,
      args: ['--no-sandbox', '--mute-audio'],
    });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  // Records, after the page's own handler, whether each key's default action was prevented.
  async function openPage(url) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.addInitScript(() => {
      window.qxTestKeys = [];
      window.addEventListener('load', () => {
        window.addEventListener('keydown', (event) => window.qxTestKeys.push(event.defaultPrevented));
      });
    });
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state !== 'loading', null, { timeout: waitMs });
    return { page, errors };
  }

  test('shows the screen at 4:3, as large as fits, pixels sharp, with the keys named under it', async () => {
    const { page } = await openPage(server.url);
    for (const viewport of [{ width: 1200, height: 700 }, { width: 500, height: 900 }]) {
      await page.setViewportSize(viewport);
      const box = await page.locator('#screen').boundingBox();
      const hint = await page.locator('#hint').boundingBox();
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `4:3 in ${JSON.stringify(viewport)}`);
      assert.ok(box.width <= viewport.width + 0.5 && hint.y + hint.height <= viewport.height + 0.5, 'it fits');
      assert.ok(box.width >= viewport.width - 1 || box.height >= viewport.height - 3 * hint.height - 1, 'it fills');
    }
    const rendering = await page.locator('#screen').evaluate((canvas) => getComputedStyle(canvas).imageRendering);
    assert.equal(rendering, 'pixelated');
    assert.match(await page.locator('#hint').innerText(), /A D W X.*J L I ,.*Esc.*F1.*F8/s);
    await page.close();
  });

  test('plays from the menu, shows the options on F1 and ends on F8', async () => {
    const { page, errors } = await openPage(server.url);
    await waitForScreen(page, 'the menu', showsText(18, 5, 'Press <I>nstructions, <B>egin'));
    assert.equal(await pressAndRecord(page, 'b'), true, 'a key of the game keeps the browser out');
    await waitForScreen(page, 'the players question', showsText(12, 6, 'How many players (1 or 2)? '));
    await page.keyboard.press('2');
    await waitForScreen(page, 'the speed question', showsText(12, 7, 'What game speed (0-15)? '));
    await page.keyboard.press('0');
    await page.keyboard.press('Enter');

    const play = await waitForScreen(page, 'the court', (colours) => pixelAt(colours, 23, 39) === 3);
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
    await waitForScreen(page, 'the court again', (colours) => pixelAt(colours, 23, 39) === 3);
    await page.keyboard.press('F1');
    await waitForScreen(page, 'the options again', showsText(12, 7, 'What game speed (0-15)? '));

    assert.equal(await page.locator('#ended').isVisible(), false);
    assert.equal(await pressAndRecord(page, 'F8'), true, 'F8 does not reach the browser');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: waitMs });
    assert.match(await page.locator('#ended-text').innerText(), /has ended/);
    assert.equal(await page.locator('#restart').isVisible(), true);
    const last = await screenColours(page);
    assert.equal(textAt(last, 12, 7, 24), 'What game speed (0-15)? ', 'the last picture stays');

    await page.locator('#restart').click();
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: waitMs });
    await waitForScreen(page, 'the menu again', showsText(18, 5, 'Press <I>nstructions, <B>egin'));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("keeps an error stop's message on the canvas", async () => {
    // A title file whose first byte is not the file kind's mark.
    const { page } = await openPage(`${server.url}broken/`);
    await page.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: waitMs });
    assert.match(await page.locator('#ended-text').innerText(), /Bad file mode in line 11012/);
    const colours = await screenColours(page);
    assert.equal(textAt(colours, 1, 1, 27), 'Bad file mode in line 11012');
    await page.close();
  });
});

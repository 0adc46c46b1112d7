// Reading the page's canvas in the tests: colour numbers, text cells, and
// waiting for a screen; opening the page in chromium.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

export const pageDir = process.env.QX_WEB_PAGE_DIR;
export const palette = [[0x00, 0x00, 0x00], [0x55, 0xff, 0xff], [0xff, 0x55, 0xff], [0xff, 0xff, 0xff]];
export const waitMs = 20000;
export const chromiumOptions = { executablePath: process.env.QX_CHROMIUM, args: ['--no-sandbox', '--mute-audio'] };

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
// The page sends them as one string of digits ('x' off the palette).
export async function screenColours(page) {
  const digits = await page.evaluate((colours) => {
    // The canvas holds each pixel as a block of whole device pixels: one of each block.
    const canvas = document.getElementById('screen');
    const sx = canvas.width / 320;
    const sy = canvas.height / 200;
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let y = 0; y < 200; ++y) {
      for (let x = 0; x < 320; ++x) {
        const i = (y * sy * canvas.width + x * sx) * 4;
        const n = colours.findIndex((c) => c[0] === rgba[i] && c[1] === rgba[i + 1] && c[2] === rgba[i + 2]);
        text += n < 0 ? 'x' : String(n);
      }
    }
    return text;
  }, palette);
  return Array.from(digits, (d) => (d === 'x' ? -1 : Number(d)));
}

// The text of count cells from (row, column), both from 1; '?' for a cell that shows no glyph.
export function textAt(colours, row, column, count) {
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

export const pixelAt = (colours, x, y) => colours[y * 320 + x];

// Poll the canvas until check(colours) holds (within ms); fails with what was last seen.
export async function waitForScreen(page, what, check, ms = waitMs) {
  const deadline = Date.now() + ms;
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

// Whether the canvas comes to pass check(colours) within ms.
export async function seenWithin(page, ms, check) {
  for (const end = Date.now() + ms; ;) {
    if (check(await screenColours(page))) return true;
    if (Date.now() > end) return false;
    await page.waitForTimeout(50);
  }
}

export const showsText = (row, column, text) => (colours) => textAt(colours, row, column, text.length) === text;
export const showsMenu = showsText(18, 5, 'Press <I>nstructions, <B>egin');
export const showsCourt = (colours) => pixelAt(colours, 23, 39) === 3;

// The leftmost column of the court (rows 40 to 159) where a pixel has colour.
export function leftmostInCourt(colours, colour) {
  let left = 320;
  for (let y = 40; y < 160; ++y) {
    for (let x = 24; x < 295; ++x) {
      if (colours[y * 320 + x] === colour) {
        left = Math.min(left, x);
        break;
      }
    }
  }
  return left;
}

// The topmost row of the court (rows 40 to 159) where a pixel has colour.
export function topmostInCourt(colours, colour) {
  for (let y = 40; y < 160; ++y) {
    for (let x = 24; x < 295; ++x) {
      if (colours[y * 320 + x] === colour) return y;
    }
  }
  return 200;
}

// Fingers on the touch screen through the browser's own touch input: each put
// down on a button's centre, slid to another's, lifted, several at once.
export async function touchScreen(page) {
  const cdp = await page.context().newCDPSession(page);
  const points = new Map();
  let nextId = 1;
  const centre = async (name) => {
    const box = await page.getByRole('button', { name, exact: true }).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const dispatch = (type) =>
    cdp.send('Input.dispatchTouchEvent', { type: points.size === 0 ? 'touchEnd' : type, touchPoints: [...points.values()] });
  return {
    down: async (name) => {
      points.set(name, { ...(await centre(name)), id: nextId++ });
      await dispatch('touchStart');
    },
    slide: async (from, to) => {
      const start = points.get(from);
      const end = await centre(to);
      points.delete(from);
      // Through the way between, as a thumb goes.
      for (let step = 1; step <= 4; ++step) {
        const at = { x: start.x + ((end.x - start.x) * step) / 4, y: start.y + ((end.y - start.y) * step) / 4, id: start.id };
        points.set(to, at);
        await dispatch('touchMove');
      }
    },
    // (A touchEnd lifts the points it lists.)
    up: async (name) => {
      const point = points.get(name);
      points.delete(name);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [point] });
    },
    close: async () => {
      if (points.size > 0) {
        points.clear();
        await dispatch('touchEnd');
      }
      await cdp.detach();
    },
  };
}

// Runs axe-core on the page as it stands; fails on any violation, with what and where.
export async function checkAccessibility(page, where) {
  const axePath = new URL('./node_modules/axe-core/axe.min.js', import.meta.url).pathname;
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axePath });
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document);
    return results.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
  });
  assert.deepEqual(violations, [], `axe-core on ${where}`);
}

export const waitForState = (page, state) =>
  page.waitForFunction((wanted) => document.body.dataset.state === wanted, state, { timeout: waitMs });

// Poll an async condition in the page until it holds (within ms). Playwright's
// waitForFunction takes the promise an async function returns for a truthy
// answer and returns at once, so conditions that must await go through here.
export async function waitForAnswer(page, what, condition, ms = waitMs) {
  for (const deadline = Date.now() + ms; !(await page.evaluate(condition));) {
    if (Date.now() > deadline) assert.fail(`the page never answered ${what} within ${ms / 1000} s`);
    await page.waitForTimeout(50);
  }
}

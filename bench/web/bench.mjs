// The page's size (its first visit, and the online module apart), and its
// processor time: the renderer's CPU time over a stretch at the menu's prompt
// and over a stretch of two-player play at speed 0, as a share of one core. A benchmark, not a test: it fails only when it cannot run.
import { createRequire } from 'node:module';

import { firstVisitBudget, firstVisitSizes, sentSize } from '../../hosts/web/tests/page_size.mjs';
import { serve } from '../../hosts/web/tests/serve.mjs';

// playwright-core as the page's tests install it.
const { chromium } = createRequire(new URL('../../hosts/web/tests/', import.meta.url))('playwright-core');

const seconds = Number(process.argv[2] ?? 10);

// CPU seconds of every renderer process, by process id.
async function rendererTimes(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return new Map(processInfo.filter((p) => p.type === 'renderer').map((p) => [p.id, p.cpuTime]));
}

// The share of a core that the busiest renderer used over the stretch: the
// page's own renderer, as the others only wait.
async function measure(cdp, what) {
  const before = await rendererTimes(cdp);
  const start = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = await rendererTimes(cdp);
  const elapsed = (Date.now() - start) / 1000;
  let busiest = 0;
  for (const [id, time] of after) busiest = Math.max(busiest, time - (before.get(id) ?? 0));
  const share = (100 * busiest) / elapsed;
  console.log(`${what.padEnd(22)} ${share.toFixed(2)} % of a core (${busiest.toFixed(2)} s in ${elapsed.toFixed(1)} s)`);
}

// The page's size: its first visit as sent (gzip; the icons as they are), and the online module apart.
const sizes = firstVisitSizes(process.env.QX_WEB_PAGE_DIR);
const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;
const total = [...sizes.values()].reduce((sum, size) => sum + size, 0);
console.log(`first visit            ${kB(total)} of ${kB(firstVisitBudget)} (${[...sizes].map(([n, s]) => `${n} ${kB(s)}`).join(', ')})`);
console.log(`online module          ${kB(sentSize(process.env.QX_WEB_PAGE_DIR, 'online.js'))} (online.js, when a player asks for it)`);

const server = await serve(process.env.QX_WEB_PAGE_DIR);
const browser = await chromium.launch({ executablePath: process.env.QX_CHROMIUM, args: ['--no-sandbox', '--mute-audio'] });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // The same clock at every start, so the game seeds the same serves and every run plays the same.
  await page.addInitScript(() => {
    const start = new Date(2026, 0, 1, 13, 37, 5).getTime() - performance.now();
    Date.now = () => start + performance.now();
  });
  await page.goto(server.url);
  await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 30000 });
  // The title, then the menu.
  await page.waitForTimeout(3000);
  const cdp = await browser.newBrowserCDPSession();
  await measure(cdp, 'at the menu prompt');
  for (const key of ['b', '2', '0', 'Enter']) {
    await page.keyboard.press(key);
    await page.waitForTimeout(200);
  }
  await page.waitForTimeout(1000);
  await measure(cdp, 'in play (2 players, 0)');
} finally {
  await browser.close();
  await server.close();
}

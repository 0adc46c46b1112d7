// The page's jumps in a long replay (bench/web/replay.sh records it): how long
// the page takes to read it through as it opens, and a jump back of 10 s from
// its last minute and to its first seconds by the seek bar, each timed from
// the key or the bar to the replay line showing the moment it went to. A
// benchmark, not a test: it fails only when it cannot run.
import { createRequire } from 'node:module';

import { serve } from '../../hosts/web/tests/serve.mjs';

const { chromium } = createRequire(new URL('../../hosts/web/tests/', import.meta.url))('playwright-core');

const [replayPath, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await serve(process.env.QX_WEB_PAGE_DIR);
const browser = await chromium.launch({ executablePath: process.env.QX_CHROMIUM, args: ['--no-sandbox', '--mute-audio'] });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.url);
  await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 30000 });
  const line = () => document.getElementById('replay-status').textContent;
  // Waits until the replay line shows the moment wantedS (within a second), paused; the time it took, in s.
  const lands = async (wantedS) => {
    const start = Date.now();
    await page.waitForFunction((w) => {
      const found = / (\d+):(\d\d) \//.exec(document.getElementById('replay-status').textContent);
      return found && Math.abs(Number(found[1]) * 60 + Number(found[2]) - w) <= 1 &&
        document.getElementById('replay-status').textContent.includes('paused');
    }, wantedS, { timeout: 60000, polling: 'raf' });
    return (Date.now() - start) / 1000;
  };
  const opened = Date.now();
  await page.click('#replays-open');
  await page.setInputFiles('#replay-file', replayPath);
  await page.waitForSelector('#replay-seek', { timeout: 120000 });
  const readS = (Date.now() - opened) / 1000;
  const lengthS = Number((await page.evaluate(line)).match(/ \/ (\d+):(\d\d)/).slice(1).reduce((m, s) => m * 60 + Number(s), 0));
  console.log(`a replay of ${Math.floor(lengthS / 60)}:${String(lengthS % 60).padStart(2, '0')}: opened and read ` +
    `through in ${readS.toFixed(2)} s`);
  await page.keyboard.press(' ');
  await page.waitForFunction(() => document.getElementById('replay-status').textContent.includes('paused'));
  const seek = (ms) => page.evaluate((m) => Module['qxPage'].send(Module['qxPageEvents'].kinds.replaySeek, -1, m), ms);
  const backs = [];
  const starts = [];
  for (let run = 0; run < runs; ++run) {
    const atS = lengthS - 8;
    await seek(atS * 1000);
    await lands(atS);
    await page.keyboard.press('ArrowLeft');
    backs.push(await lands(atS - 10));
    await seek(4000);
    starts.push(await lands(4));
  }
  console.log(`  10 s back from its last minute: ${median(backs).toFixed(3)} s (the median of ${runs})`);
  console.log(`  back to its first seconds:      ${median(starts).toFixed(3)} s`);
} finally {
  await browser.close();
  await server.close();
}

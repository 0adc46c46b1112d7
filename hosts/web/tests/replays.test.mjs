// The page's replays in Debian's chromium, against the native runner: what the
// page records plays in the runner with every check matching, what the runner
// records plays on the page to the same end (at 1x, 16x and after jumps), a
// shared link opens the same replay, and the page keeps the newest 20 games.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

import {
  chromiumOptions, pageDir, palette, showsCourt, showsMenu, showsText, waitForScreen, waitForAnswer, waitForState, waitMs,
} from './screen.mjs';
import { serve } from './serve.mjs';

const runner = process.env.QX_HEADLESS_NATIVE;
const endLine = (text) => text.trimEnd().split('\n').pop();

describe('the page\'s replays', () => {
  let server;
  let browser;
  let dir;
  // A recording of the native runner: 14 s of a one-player game with the paddle moving, ended by F8.
  let recorded;

  before(async () => {
    server = await serve(pageDir);
    browser = await chromium.launch(chromiumOptions);
    dir = mkdtempSync(join(tmpdir(), 'qx-replays-'));
    writeFileSync(join(dir, 'play.txt'),
      'wait 500\ntype b\nwait 100\ntype 1\nwait 100\ntype 0\nkey Enter\nframes 60\ntype d\nframes 20\ntype d\n' +
      'frames 60\ntype a\nframes 80\n');
    const result = spawnSync(runner, ['--clock', '09:15:00', '--data-dir', process.env.QX_DATA_DIR,
      '--record', 'native.qxr', 'play.txt'], { cwd: dir, encoding: 'utf8', timeout: 60000 });
    assert.equal(result.status, 0, result.stderr);
    recorded = readFileSync(join(dir, 'native.qxr'), 'utf8');
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    if (dir) rmSync(dir, { recursive: true });
  });

  async function openPage(context, url = server.url) {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(url);
    await page.waitForFunction(() => !['loading', 'failed'].includes(document.body.dataset.state), null,
      { timeout: waitMs });
    return { page, errors };
  }
  const kept = (page) => page.evaluate(() => Module.qxReplays.list());
  const keys = (text) => text.split('\n').filter((line) => line.startsWith('key '));
  // Opens the replays panel and waits until its list is filled from the kept games.
  async function openList(page) {
    await page.click('#replays-open');
    await page.waitForSelector('#replay-list[aria-busy="false"]', { state: 'attached', timeout: waitMs });
    return page.locator('#replay-list li');
  }

  // Plays the native recording on the page (opened as a chosen file), with keys
  // pressed at the given program times; the page's own recording of the
  // playback at its end.
  async function openRecorded(context, file = recorded) {
    const { page, errors } = await openPage(context);
    writeFileSync(join(dir, 'chosen.qxr'), file);
    await page.click('#replays-open');
    await page.setInputFiles('#replay-file', join(dir, 'chosen.qxr'));
    await page.waitForFunction(() => ['on', 'off'].includes(document.body.dataset.replay), null, { timeout: waitMs });
    return { page, errors };
  }
  // Waits until the bar's replay line has this (a time as '0:12 /', or 'paused', or a list of them all).
  const waitForReplayLine = (page, text) => page.waitForFunction(
    (wanted) => wanted.every((part) => document.getElementById('replay-status').textContent.includes(part)),
    [].concat(text), { timeout: waitMs });

  async function playRecorded(controls = []) {
    const context = await browser.newContext();
    const { page, errors } = await openRecorded(context);
    for (const [atText, key] of controls) {
      await waitForReplayLine(page, atText);
      await page.keyboard.press(key);
    }
    // The end is held on its last picture, paused, the page still running, its line giving the length.
    await waitForReplayLine(page, 'End of the replay');
    const status = await page.locator('#replay-status').innerText();
    const [, at, length] = status.match(/ (\d+:\d\d) \/ (\d+:\d\d) /);
    assert.equal(at, length, status);
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
    const result = await page.evaluate(() => ({
      differs: Module.qxReplays.differs(), text: Module.qxReplays.recording(),
    }));
    result.status = status;
    assert.deepEqual(errors, []);
    await context.close();
    return result;
  }

  test('a game played on the page is kept and plays in the native runner with every check matching', async () => {
    const context = await browser.newContext();
    const { page, errors } = await openPage(context);
    await waitForScreen(page, 'the menu', showsMenu);
    assert.deepEqual(await kept(page), [], 'nothing kept before play');
    await page.keyboard.press('b');
    await waitForScreen(page, 'the players question', showsText(12, 6, 'How many players (1 or 2)? '));
    await page.keyboard.press('2');
    await waitForScreen(page, 'the speed question', showsText(12, 7, 'What game speed (0-15)? '));
    await page.keyboard.press('3');
    await page.keyboard.press('Enter');
    await waitForScreen(page, 'the court', showsCourt);
    await page.keyboard.down('d');
    await page.waitForTimeout(700);
    await page.keyboard.up('d');
    await page.keyboard.press('j');
    // Kept as it goes: a check of the last second is there before the end.
    await waitForAnswer(page, 'a check of the last second kept',
      async () => /^check \d+ [0-9a-f]{16}$/m.test((await Module.qxReplays.list())[0]?.text));
    assert.equal((await kept(page)).length, 1);
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', 'kept before the end');
    await page.keyboard.press('F8');
    await waitForState(page, 'ended');
    await waitForAnswer(page, 'the game kept with its end',
      async () => /\nend \d+ program 0 /.test((await Module.qxReplays.list())[0]?.text));
    const [game] = await kept(page);
    assert.equal(game.players, 2);
    assert.match(game.text, /^quorvix replay 2\n(?:.+\n){1}build .+\nhost page\n/);

    const row = await openList(page);
    assert.equal(await row.count(), 1);
    assert.match(await row.innerText(), /2 players, 0\u20130, 0:0\d/);

    writeFileSync(join(dir, 'page.qxr'), game.text);
    const played = spawnSync(runner, ['--data-dir', process.env.QX_DATA_DIR, '--replay', 'page.qxr'],
      { cwd: dir, encoding: 'utf8', timeout: 60000 });
    assert.equal(played.status, 0, played.stderr);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the native runner\'s recording plays on the page to the same end, at 1x, at 16x and after jumps', async () => {
    const plain = await playRecorded();
    assert.equal(plain.differs, null);
    assert.equal(endLine(plain.text), endLine(recorded));
    const fast = await playRecorded(['+', '+', '+', '+', '+'].map((key) => ['0:00 /', key]));
    assert.match(fast.status, /^Replay 16\u00d7 /);
    assert.equal(fast.differs, null);
    assert.equal(endLine(fast.text), endLine(recorded));
    // 10 s on, 10 s back, to the start, then paused and stepped; paused, on, back and to the start stay paused.
    const jumped = await playRecorded([['0:01 /', 'ArrowRight'], ['0:12 /', 'ArrowLeft'], ['0:03 /', 'Home'],
      ['0:01 /', ' '], ['paused', '.'], ['paused', '.'], ['paused', '.'], ['paused', 'ArrowRight'],
      [['0:11 /', 'paused'], 'ArrowLeft'], [['0:01 /', 'paused'], 'Home'], [['0:00 /', 'paused'], ' ']]);
    assert.equal(jumped.differs, null);
    assert.equal(endLine(jumped.text), endLine(recorded));
  });

  test('Right past the end holds the end, and Home there plays the replay again to its held end', async () => {
    const context = await browser.newContext();
    const { page, errors } = await openRecorded(context);
    await waitForReplayLine(page, '0:01 /');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await waitForReplayLine(page, 'End of the replay');
    // Held: Space and . leave it there.
    await page.keyboard.press(' ');
    await page.keyboard.press('.');
    await page.waitForTimeout(300);
    assert.match(await page.locator('#replay-status').innerText(), /End of the replay/);
    await page.keyboard.press('Home');
    await page.waitForFunction(() => /Replay \S+ 0:0\d \//.test(document.getElementById('replay-status').textContent) &&
      !document.getElementById('replay-status').textContent.includes('End of'), null, { timeout: waitMs });
    await page.keyboard.press('+');
    await page.keyboard.press('+');
    await page.keyboard.press('+');
    await page.keyboard.press('+');
    await waitForReplayLine(page, 'End of the replay');
    assert.equal(await page.evaluate(() => Module.qxReplays.differs()), null);
    assert.equal(endLine(await page.evaluate(() => Module.qxReplays.recording())), endLine(recorded));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the seek bar marks the serves, drags to any moment, and Shift+. and Shift+, go from serve to serve',
    async () => {
      const context = await browser.newContext();
      const { page, errors } = await openRecorded(context);
      const bar = page.locator('#replay-seek');
      await bar.waitFor({ timeout: waitMs });
      // One mark for each serve of the recording: the native runner's states say how many points were played.
      const marks = await page.locator('#replay-seek .mark').count();
      assert.ok(marks >= 2, marks + ' marks');
      const line = () => page.locator('#replay-status').innerText();
      const seconds = async () => {
        const [, minutes, secs] = (await line()).match(/ (\d+):(\d\d) \//);
        return Number(minutes) * 60 + Number(secs);
      };
      // Paused, a drag to three quarters lands there, still paused; one back to a quarter too.
      await waitForReplayLine(page, '0:01 /');
      await page.keyboard.press(' ');
      await waitForReplayLine(page, 'paused');
      const box = await bar.boundingBox();
      const lengthS = Number(/ \/ (\d+):(\d\d)/.exec(await line()).slice(1).reduce((m, s) => m * 60 + Number(s), 0));
      for (const share of [0.75, 0.25]) {
        await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * share, box.y + box.height / 2, { steps: 4 });
        await page.mouse.up();
        const wanted = Math.floor(lengthS * share);
        await page.waitForFunction((w) => {
          const found = / (\d+):(\d\d) \//.exec(document.getElementById('replay-status').textContent);
          return found && Math.abs(Number(found[1]) * 60 + Number(found[2]) - w) <= 1 &&
            document.getElementById('replay-status').textContent.includes('paused');
        }, wanted, { timeout: waitMs });
      }
      // Shift+. to the next serve, Shift+, back to the one before.
      const at = await seconds();
      await page.keyboard.press('Shift+Period');
      await page.waitForFunction((was) => {
        const found = / (\d+):(\d\d) \//.exec(document.getElementById('replay-status').textContent);
        return found && Number(found[1]) * 60 + Number(found[2]) > was;
      }, at, { timeout: waitMs });
      const next = await seconds();
      await page.keyboard.press('Shift+Comma');
      await page.waitForFunction((was) => {
        const found = / (\d+):(\d\d) \//.exec(document.getElementById('replay-status').textContent);
        return found && Number(found[1]) * 60 + Number(found[2]) < was;
      }, next, { timeout: waitMs });
      // Played on from there to the end, every check still matches.
      await page.keyboard.press(' ');
      for (let i = 0; i < 4; ++i) await page.keyboard.press('+');
      await waitForReplayLine(page, 'End of the replay');
      assert.equal(await page.evaluate(() => Module.qxReplays.differs()), null);
      assert.equal(endLine(await page.evaluate(() => Module.qxReplays.recording())), endLine(recorded));
      assert.deepEqual(errors, []);
      await context.close();
    });

  test('paused in play, each . shows the next picture and the replay stays paused', async () => {
    const context = await browser.newContext();
    const { page, errors } = await openRecorded(context);
    await waitForReplayLine(page, '0:02 /');
    await page.keyboard.press(' ');
    await waitForReplayLine(page, 'paused');
    const picture = () => page.evaluate(() => document.getElementById('screen').toDataURL());
    let changed = 0;
    for (let i = 0; i < 5; ++i) {
      const before = await picture();
      await page.keyboard.press('.');
      // The paddle and the ball move in nearly every picture; now and then one leaves them where they were.
      changed += await page.waitForFunction((was) => document.getElementById('screen').toDataURL() !== was, before,
        { timeout: 2000 }).then(() => 1, () => 0);
      // The step has ended (held again) before the next.
      await waitForReplayLine(page, 'paused');
    }
    assert.ok(changed >= 4, changed + ' new pictures for five presses');
    assert.match(await page.locator('#replay-status').innerText(), /paused/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('taken over with the on-screen control, the rest is the player\'s, kept as a new replay that the runner plays',
    async () => {
      const context = await browser.newContext();
      await context.addInitScript(() => localStorage.setItem('quorvix.settings', '{"on_screen_controls":"on"}'));
      const { page, errors } = await openRecorded(context);
      // Taken over once the replay's first five keys have played (the page's own recording has them).
      await page.waitForFunction((recordedKeys) => Module.qxReplays.recording().split('\n')
        .filter((line) => line.startsWith('key ')).length >= recordedKeys, 5, { timeout: waitMs });
      assert.deepEqual(await kept(page), [], 'a replay is not kept while it only plays');
      await page.getByRole('button', { name: 'Take over' }).click();
      await page.waitForFunction(() => document.body.dataset.replay === 'off');
      // The player's own keys now steer: the recording has them.
      const before = keys(await page.evaluate(() => Module.qxReplays.recording())).length;
      for (const key of ['a', 'a', 'd']) await page.keyboard.press(key);
      await page.waitForFunction((wanted) => Module.qxReplays.recording().split('\n')
        .filter((line) => line.startsWith('key ')).length >= wanted, before + 3, { timeout: waitMs });
      await page.keyboard.press('F8');
      await waitForState(page, 'ended');
      await waitForAnswer(page, 'the game kept with its end',
      async () => /\nend \d+ program 0 /.test((await Module.qxReplays.list())[0]?.text));
      const [game] = await kept(page);
      assert.deepEqual(keys(game.text).slice(0, 5), keys(recorded).slice(0, 5),
        'the replay\'s keys up to the take over');
      assert.ok(keys(game.text).some((line) => / a$/.test(line) && !keys(recorded).includes(line)),
        'the player\'s keys');
      writeFileSync(join(dir, 'taken.qxr'), game.text);
      const played = spawnSync(runner, ['--data-dir', process.env.QX_DATA_DIR, '--replay', 'taken.qxr'],
        { cwd: dir, encoding: 'utf8', timeout: 60000 });
      assert.equal(played.status, 0, played.stderr);
      assert.deepEqual(errors, []);
      await context.close();
    });

  test('a dropped replay of a future format version is refused with its line; the game plays as usual', async () => {
    const context = await browser.newContext();
    const { page } = await openPage(context);
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'future.qxr'));
      document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
    }, recorded.replace('quorvix replay 2', 'quorvix replay 3'));
    await page.waitForFunction(() => document.getElementById('replay-status').textContent.startsWith('Replay refused'));
    assert.match(await page.locator('#replay-status').innerText(), /refused: line 1:/);
    assert.equal(await page.evaluate(() => document.body.dataset.replay), 'off');
    await waitForScreen(page, 'the menu', showsMenu);
    await context.close();
  });

  test('a shared link opens the same replay in a new page', async () => {
    const context = await browser.newContext();
    const { page } = await openPage(context);
    await page.evaluate((text) => new Promise((resolve) => {
      const request = indexedDB.open('quorvix', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('replays', { keyPath: 'id' });
      request.onsuccess = () => {
        const transaction = request.result.transaction('replays', 'readwrite');
        transaction.objectStore('replays').put({ id: 1, date: new Date(0).toISOString(), text, players: 1,
          score: [0, 0] });
        transaction.oncomplete = resolve;
      };
    }), recorded);
    await (await openList(page)).getByRole('button', { name: 'Share' }).click();
    await page.waitForFunction(() => document.getElementById('replay-share').textContent.includes('#replay='));
    const link = await page.locator('#replay-share').innerText();
    assert.ok(link.length <= 8000, `${link.length} characters`);
    const opened = await openPage(context, link);
    await opened.page.waitForFunction(() => document.body.dataset.replay === 'on', null, { timeout: waitMs });
    assert.equal(await opened.page.evaluate(() => Module.qxReplays.toPlay()), recorded);
    assert.equal(new URL(opened.page.url()).hash, '', 'the link\'s fragment is dropped once read');
    await context.close();
  });

  // What the page hands the browser to download when selector is clicked (the blob of its link), saved
  // in the test's folder under name.
  async function downloaded(page, selector, name) {
    const text = await page.evaluate(async (clicked) => {
      const made = URL.createObjectURL;
      const handed = new Promise((resolve) => {
        URL.createObjectURL = function (blob) {
          URL.createObjectURL = made;
          resolve(blob.text());
          return made(blob);
        };
      });
      document.querySelector(clicked).click();
      const note = () => 'nothing to download: ' + document.getElementById('replay-status').textContent;
      return Promise.race([handed, new Promise((resolve, reject) => setTimeout(() => reject(new Error(note())), 10000))]);
    }, selector);
    writeFileSync(join(dir, name), text);
    return text;
  }
  const runnerOn = (args) => spawnSync(runner, ['--data-dir', process.env.QX_DATA_DIR, ...args],
    { cwd: dir, encoding: 'utf8', timeout: 60000 });

  test('the open panel shows each game with its picture and follows the game; the last 30 s download as a clip',
    async () => {
      // A browser without WebCodecs: the clip is the .qxr file.
      const context = await browser.newContext();
      await context.addInitScript(() => { delete window.VideoEncoder; });
      const { page, errors } = await openPage(context);
      await waitForScreen(page, 'the menu', showsMenu);
      for (const key of ['b', '2', '3', 'Enter']) await page.keyboard.press(key);
      await waitForScreen(page, 'the court', showsCourt);
      await page.keyboard.down('d');
      await page.waitForTimeout(400);
      await page.keyboard.up('d');
      // (A predicate that returns a promise counts as true at once: the recording is read as it stands.)
      await page.waitForFunction(() => /^check 2000000 /m.test(Module.qxReplays.recording()), null, { timeout: waitMs });
      const row = (await openList(page)).first();
      assert.match(await row.locator('img').getAttribute('src'), /^data:image\/png;base64,/);
      const first = await row.innerText();
      // Still open, the row follows the game as it is saved: its length grows.
      await page.waitForFunction((before) => document.querySelector('#replay-list li span').textContent !== before &&
        document.getElementById('replay-list').children.length === 1, first.split('\n')[0], { timeout: waitMs });
      const clip = await downloaded(page, '#replay-clip', 'played-clip.qxr');
      await page.click('#replays-close');
      const end = /^end (\d+) host 0 ([0-9a-f]{16})$/m.exec(clip);
      assert.ok(end !== null, clip);
      assert.equal(runnerOn(['--replay', 'played-clip.qxr', '--end-dump', 'clip.bin']).status, 0);
      // The same picture where the session's own recording has reached that moment.
      await page.waitForFunction((endUs) => new RegExp('^check ' + (endUs + 1e6) + ' ', 'm').test(
        Module.qxReplays.recording()), Number(end[1]), { timeout: waitMs });
      writeFileSync(join(dir, 'session.qxr'), await page.evaluate(() => Module.qxReplays.recording()));
      writeFileSync(join(dir, 'at.txt'), 'wait ' + Number(end[1]) / 1000 + '\ndump whole.bin\n');
      assert.equal(runnerOn(['--replay', 'session.qxr', 'at.txt']).status, 0);
      assert.deepEqual(readFileSync(join(dir, 'clip.bin')), readFileSync(join(dir, 'whole.bin')));
      assert.deepEqual(errors, []);
      await context.close();

      // Watching the native recording: the clip starts 30 s before (or at the start) and plays in the runner.
      const withoutVideo = await browser.newContext();
      await withoutVideo.addInitScript(() => { delete window.VideoEncoder; });
      const watching = await openRecorded(withoutVideo);
      await waitForReplayLine(watching.page, '0:05 /');
      await openList(watching.page);
      const watched = await downloaded(watching.page, '#replay-clip', 'watched-clip.qxr');
      assert.match(watched, /^end [5-9]000000 host 0 /m);
      assert.equal(runnerOn(['--replay', 'watched-clip.qxr']).status, 0);
      await watching.page.context().close();
    });

  // The video the page hands the browser to download when the clip is saved: its type, its length in seconds,
  // its picture at atS seconds, as colour numbers (the nearest of the four; -1 for a colour far from them
  // all), one for each block of the video's pixels that shows one pixel of the screen, and its sound's loudness.
  async function downloadedVideo(page, atS) {
    return page.evaluate(async ([at, colours]) => {
      const made = URL.createObjectURL;
      const handed = new Promise((resolve) => {
        URL.createObjectURL = function (blob) {
          URL.createObjectURL = made;
          resolve(blob);
          return made(blob);
        };
      });
      document.getElementById('replay-clip').click();
      const blob = await handed;
      const video = document.createElement('video');
      video.muted = true;
      video.src = made(blob);
      await new Promise((resolve, reject) => {
        video.onloadeddata = resolve;
        video.onerror = () => reject(new Error('the download does not play: ' + blob.type));
      });
      video.currentTime = at;
      await new Promise((resolve) => { video.onseeked = resolve; });
      const canvas = Object.assign(document.createElement('canvas'), { width: video.videoWidth, height: video.videoHeight });
      const context = canvas.getContext('2d');
      context.drawImage(video, 0, 0);
      const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
      const scale = canvas.width / 320;
      const picture = [];
      for (let y = 0; y < 200; ++y) {
        for (let x = 0; x < 320; ++x) {
          const i = ((y * scale + (scale >> 1)) * canvas.width + x * scale + (scale >> 1)) * 4;
          const far = colours.map((c) => Math.abs(c[0] - rgba[i]) + Math.abs(c[1] - rgba[i + 1]) + Math.abs(c[2] - rgba[i + 2]));
          const nearest = far.indexOf(Math.min(...far));
          picture.push(far[nearest] <= 48 ? nearest : -1);
        }
      }
      // The sound's loudness (root mean square) in each 5 ms.
      const sound = await new OfflineAudioContext(1, 48000, 48000).decodeAudioData(await blob.arrayBuffer());
      const samples = sound.getChannelData(0);
      const loudness = [];
      for (let first = 0; first + 240 <= samples.length; first += 240) {
        let sum = 0;
        for (let i = first; i < first + 240; ++i) sum += samples[i] * samples[i];
        loudness.push(Math.sqrt(sum / 240));
      }
      return { type: blob.type, lengthS: video.duration, width: canvas.width, height: canvas.height, picture,
        loudness };
    }, [atS, palette]);
  }

  test('where the browser has WebCodecs, the last 30 s download as a video of the pictures at their times',
    async () => {
      // The native recording watched to 0:12 (a 14 s game): the clip is its first 12 s.
      const context = await browser.newContext();
      const { page, errors } = await openRecorded(context);
      await waitForReplayLine(page, '0:12 /');
      await openList(page);
      const atS = 9;
      const video = await downloadedVideo(page, atS);
      assert.equal(video.type, 'video/webm');
      assert.deepEqual([video.width, video.height], [640, 400]);
      assert.ok(Math.abs(video.lengthS - 12) < 0.1, `${video.lengthS} s`);
      // The runner's picture of the recording at that program time: the same, but for the ball and paddles
      // in a picture's step either side.
      writeFileSync(join(dir, 'at.txt'), 'wait ' + atS * 1000 + '\ndump at.bin\n');
      assert.equal(runnerOn(['--replay', 'native.qxr', '--tones', 'tones.txt', 'at.txt']).status, 0);
      const runners = readFileSync(join(dir, 'at.bin'));
      const differ = video.picture.filter((colour, i) => colour !== (runners[i] & 3)).length;
      assert.ok(video.picture.every((colour) => colour >= 0), 'every pixel one of the four colours');
      assert.ok(showsCourt(video.picture), 'the court');
      assert.ok(differ < 100, `${differ} pixels differ from the runner's`);
      // The tones of the runner's tone log sound at their times (a clock tick is 54.9 ms), and between them,
      // where they are far apart, nothing.
      const tones = readFileSync(join(dir, 'tones.txt'), 'utf8').trim().split('\n').map((line) => line.split(' ').map(Number))
        .filter(([ms]) => ms < 11500);
      assert.ok(tones.length >= 4, 'tones to hear');
      const loud = (fromMs, toMs) => Math.max(...video.loudness.slice(Math.round(fromMs / 5), Math.round(toMs / 5)));
      tones.forEach(([ms, , ticks], n) => {
        assert.ok(loud(ms + 5, ms + 20) > 0.05, `the tone at ${ms} ms`);
        const quietFrom = ms + ticks * 54.9 + 30;
        const quietTo = n + 1 < tones.length ? tones[n + 1][0] - 30 : quietFrom;
        if (quietTo - quietFrom >= 100) assert.ok(loud(quietFrom, quietTo) < 0.01, `quiet after the tone at ${ms} ms`);
      });
      assert.deepEqual(errors, []);
      await context.close();
    });

  test('the page keeps the newest 20 games', async () => {
    const context = await browser.newContext();
    const { page } = await openPage(context);
    // 21 games kept before this one.
    await page.evaluate(() => new Promise((resolve) => {
      const request = indexedDB.open('quorvix', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('replays', { keyPath: 'id' });
      request.onsuccess = () => {
        const transaction = request.result.transaction('replays', 'readwrite');
        for (let id = 1; id <= 21; ++id) {
          transaction.objectStore('replays').put({ id, date: new Date(id * 1000).toISOString(),
            text: 'quorvix replay 1\n', players: 1, score: [id, 0] });
        }
        transaction.oncomplete = resolve;
      };
    }));
    await waitForScreen(page, 'the menu', showsMenu);
    for (const key of ['b', '1', '0', 'Enter']) await page.keyboard.press(key);
    await waitForScreen(page, 'the court', showsCourt);
    await waitForAnswer(page, 'twenty kept games', async () => (await Module.qxReplays.list()).length === 20);
    const ids = (await kept(page)).map((game) => game.id);
    assert.ok(ids[0] > 21, 'this game is kept');
    assert.deepEqual(ids.slice(1), Array.from({ length: 19 }, (_, i) => 21 - i), 'the oldest two are gone');
    assert.equal(await (await openList(page)).count(), 20);
    // Opened twice at once: one row a game, and the list never stands empty on the way.
    await page.click('#replays-close');
    const seen = await page.evaluate(() => new Promise((resolve) => {
      const rows = document.getElementById('replay-list');
      const counts = [];
      const watch = new MutationObserver(() => {
        counts.push(rows.children.length);
        if (rows.getAttribute('aria-busy') === 'false') {
          watch.disconnect();
          resolve({ counts, ids: [...rows.children].map((row) => row.textContent) });
        }
      });
      watch.observe(rows, { childList: true, attributes: true });
      const open = document.getElementById('replays-open');
      open.click();
      open.click();
    }));
    assert.equal(seen.ids.length, 20, 'rows: ' + seen.ids);
    assert.equal(new Set(seen.ids).size, 20, 'a game with two rows: ' + seen.ids);
    assert.ok(Math.min(...seen.counts) === 20, 'the list\'s length on the way: ' + seen.counts);
    await context.close();
  });
});

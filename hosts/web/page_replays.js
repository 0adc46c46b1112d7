// The page's replays: every session that reaches play is recorded and the
// newest are kept in the browser (IndexedDB); the Replays panel lists them,
// opens one, a file chosen or dropped on the page, or a shared link; while one
// plays, its keys and on-screen controls pace it; a replay is shared as a link
// (the file compressed into the fragment, which never reaches a server) or
// downloaded as a .qxr file.
Module['qxReplays'] = (function () {
  'use strict';
  const byId = (id) => document.getElementById(id);
  const body = document.body;
  const kept = 20;
  const linkLimit = 8000;
  const playKey = 'quorvix-replay-to-play';

  // ---- The kept games -------------------------------------------------------

  let database = null;
  function openDatabase() {
    if (database === null) {
      database = new Promise(function (resolve, reject) {
        const request = indexedDB.open('quorvix', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('replays', { keyPath: 'id' });
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    }
    return database;
  }
  async function store(mode, work) {
    const db = await openDatabase();
    return new Promise(function (resolve, reject) {
      const transaction = db.transaction('replays', mode);
      const result = work(transaction.objectStore('replays'));
      transaction.oncomplete = () => resolve(result.result);
      transaction.onerror = () => reject(transaction.error);
    });
  }
  // Newest first.
  async function list() {
    const all = await store('readonly', (replays) => replays.getAll());
    return all.sort((a, b) => b.id - a.id);
  }
  // The older games beyond the newest 20 go when the session is first saved.
  let pruned = false;
  async function save(record) {
    await store('readwrite', (replays) => replays.put(record));
    if (pruned) return;
    pruned = true;
    const all = await list();
    for (const old of all.slice(kept)) await store('readwrite', (replays) => replays.delete(old.id));
  }

  // The program time of the file's last check or end, in microseconds.
  function lengthUs(text) {
    let us = 0;
    for (const match of text.matchAll(/^(?:check|end) (\d+)/gm)) us = Number(match[1]);
    return us;
  }
  function clock(us) {
    const seconds = Math.floor(us / 1e6);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  }

  // ---- The recording of this session ----------------------------------------

  const started = Date.now();
  const current = { id: started, date: new Date(started).toISOString(), text: '', players: 0, score: [0, 0], us: 0 };
  // Kept once the session reaches play (a replay's session: once the player takes over).
  let keep = false;
  let saving = Promise.resolve();
  function saveCurrent() {
    if (!keep) return;
    const record = Object.assign({}, current);
    saving = saving.then(() => save(record)).catch(function () {});
  }

  // ---- Playing a replay -------------------------------------------------------

  // The replay this session plays, and its checks by time for the comparison.
  let playing = null;
  // A match watched live (page_online.js): the replay's controls but the take over.
  let live = false;
  let checks = null;
  let differs = null;
  function checksOf(text) {
    const found = new Map();
    for (const match of text.matchAll(/^(check|end) (\d+) (?:\S+ \S+ )?([0-9a-f]{16})$/gm)) {
      found.set(match[2], match[3]);
    }
    return found;
  }
  function compare(lines) {
    if (checks === null || differs !== null) return;
    for (const entry of checksOf(lines)) {
      if (checks.has(entry[0]) && checks.get(entry[0]) !== entry[1]) {
        differs = Number(entry[0]);
        showStatus();
      }
    }
  }

  const status = byId('replay-status');
  let shown = { speed: 1, us: 0, paused: false, ended: false, scanning: false, progress: -1 };
  // The watching's keys, for a moment as a replay starts.
  const keysHint = 'Space pause, + \u2212 speed, . one picture, \u2190 \u2192 10 s, Home the start, Enter take over';
  let hintUntil = 0;
  function showStatus() {
    if (playing === null && !live) {
      status.hidden = true;
      return;
    }
    status.hidden = false;
    const speed = shown.speed >= 1 ? shown.speed + '\u00d7' : '1/' + 1 / shown.speed + '\u00d7';
    let text = live ? 'Watching live ' + speed + ' ' + clock(shown.us)
      : 'Replay ' + speed + ' ' + clock(shown.us) + ' / ' + clock(lengthUs(playing));
    if (shown.scanning) {
      text = 'Replay: finding the points' + (shown.progress >= 0 ? ' \u2026' + Math.round(shown.progress * 100) + ' %' : '');
      status.textContent = text;
      return;
    }
    if (shown.ended) {
      text += ' \u2013 End of the replay: \u2190 10 s back, Home the start';
    } else if (shown.paused) {
      text += ' paused';
    }
    if (!shown.ended && Date.now() < hintUntil) text += ' \u2013 ' + keysHint;
    if (shown.progress >= 0) text += ' \u2026' + Math.round(shown.progress * 100) + ' %';
    if (differs !== null) text += ' \u2013 differs at ' + clock(differs);
    status.textContent = text;
  }

  // The keys while a replay plays, and the on-screen controls' values.
  const numbers = Module['qxPageEvents'].controls;
  const controls = {
    ' ': numbers.replayPause, '+': numbers.replayFaster, '=': numbers.replayFaster, '-': numbers.replaySlower,
    '.': numbers.replayStep, ArrowLeft: numbers.replayBack, ArrowRight: numbers.replayForward,
    Home: numbers.replayStart, Enter: numbers.replayTakeOver,
  };
  // The seek bar (seek.js, loaded once the replay's serves are known).
  let seekBar = null;
  function dropSeekBar() {
    if (seekBar !== null) seekBar.remove();
    seekBar = null;
  }
  function control(value) {
    if (value === numbers.replayTakeOver && live) return;
    if (value === numbers.replayTakeOver) {
      keep = true;
      playing = null;
      body.dataset.replay = 'off';
      dropSeekBar();
      showStatus();
      saveCurrent();
    }
    Module['qxPage'].send(Module['qxPageEvents'].kinds.replayControl, -1, value);
  }
  window.addEventListener('keydown', function (event) {
    const toServe = event.key === '<' || event.key === '>';
    if ((playing === null && !live) || !(event.key in controls || toServe) || !byId('replays').hidden) return;
    if (event.target instanceof HTMLButtonElement || event.target instanceof HTMLInputElement) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (toServe) {
      if (seekBar !== null && !event.repeat) seekBar.toServe(event.key === '>' ? 1 : -1);
    } else if (!event.repeat || event.key !== 'Enter') {
      control(controls[event.key]);
    }
  }, true);
  byId('replay-controls').addEventListener('click', function (event) {
    const button = event.target.closest('button[data-control]');
    if (button !== null) control(numbers[button.dataset.control]);
  });

  function playText(text) {
    try {
      sessionStorage.setItem(playKey, text);
    } catch (error) {
      return;
    }
    window.location.hash = '';
    window.location.reload();
  }

  // ---- Sharing --------------------------------------------------------------

  async function squeeze(text, stream) {
    const data = new Blob([text]).stream().pipeThrough(stream);
    return new Uint8Array(await new Response(data).arrayBuffer());
  }
  function base64url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  async function linkOf(text) {
    const bytes = await squeeze(text, new CompressionStream('deflate-raw'));
    const link = location.origin + location.pathname + '#replay=' + base64url(bytes);
    return link.length <= linkLimit ? link : null;
  }
  async function textOfLink(fragment) {
    const binary = atob(fragment.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    return new TextDecoder().decode(await squeeze(bytes, new DecompressionStream('deflate-raw')));
  }
  function download(record) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([record.text], { type: 'text/plain' }));
    link.download = 'quorvix-' + record.date.replace(/[:T]/g, '-').replace(/\..*/, '') + '.qxr';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // ---- The panel --------------------------------------------------------------

  const panel = byId('replays');
  const rows = byId('replay-list');
  const shareNote = byId('replay-share');
  function button(text, action) {
    const element = document.createElement('button');
    element.type = 'button';
    element.textContent = text;
    element.addEventListener('click', action);
    return element;
  }
  // The list is busy (aria-busy) from the moment the panel opens until its rows are in. The rows are
  // built aside and put in at once, so the list never stands empty between the old rows and the new;
  // a call overtaken by a later one (a double click) puts in nothing.
  let listing = 0;
  async function showPanel() {
    const call = ++listing;
    panel.hidden = false;
    shareNote.textContent = '';
    rows.setAttribute('aria-busy', 'true');
    const records = await list();
    if (call !== listing) return;
    const built = [];
    for (const record of records) {
      const row = document.createElement('li');
      const players = record.players === 1 ? '1 player' : record.players + ' players';
      const score = record.players === 2 ? record.score[0] + '\u2013' + record.score[1] : String(record.score[0]);
      const facts = document.createElement('span');
      facts.textContent = new Date(record.date).toLocaleString() + ', ' + players + ', ' + score + ', ' +
        clock(lengthUs(record.text));
      row.append(facts, button('Play', () => playText(record.text)), button('Download', () => download(record)),
        button('Share', async function () {
          const link = await linkOf(record.text);
          shareNote.textContent = link === null ? 'Too long for a link: download it instead.' : link;
          if (link !== null && navigator.clipboard) navigator.clipboard.writeText(link).catch(function () {});
        }));
      built.push(row);
    }
    rows.replaceChildren.apply(rows, built);
    rows.setAttribute('aria-busy', 'false');
  }
  byId('replays-open').addEventListener('click', showPanel);
  // Esc closes the panel, and no key reaches the game while it is open.
  window.addEventListener('keydown', function (event) {
    if (panel.hidden) return;
    if (event.key === 'Escape') panel.hidden = true;
    if (!(event.target instanceof HTMLButtonElement || event.target instanceof HTMLInputElement)) {
      event.preventDefault();
    }
    event.stopImmediatePropagation();
  }, true);
  byId('replays-close').addEventListener('click', () => { panel.hidden = true; });
  byId('replay-file').addEventListener('change', async function (event) {
    const file = event.target.files[0];
    if (file) playText(await file.text());
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', async function (event) {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (file) playText(await file.text());
  });

  // A replay to play (a shared link's, or one chosen before the page loaded
  // again) is read before the program starts.
  Module['preRun'] = (Module['preRun'] || []).concat(function () {
    const fragment = /^#replay=([A-Za-z0-9_-]+)$/.exec(location.hash);
    if (fragment === null) {
      playing = sessionStorage.getItem(playKey);
      sessionStorage.removeItem(playKey);
      return;
    }
    addRunDependency('replay-link');
    textOfLink(fragment[1]).then((text) => { playing = text; }, function () {}).finally(function () {
      history.replaceState(null, '', location.pathname);
      removeRunDependency('replay-link');
    });
  });

  // When play begins, the session is one to keep.
  const moment = Module['qxPage'].moment;
  Module['qxPage'].moment = function (name, pads, turn) {
    if (name === 'play' && playing === null && !keep) {
      keep = true;
      saveCurrent();
    }
    moment(name, pads, turn);
  };

  return {
    list: list,
    // The replay the program is to play, or null.
    toPlay: function () {
      if (playing !== null && checks === null) {
        checks = checksOf(playing);
        body.dataset.replay = 'on';
        hintUntil = Date.now() + 6000;
        setTimeout(showStatus, 6100);
        showStatus();
      }
      return playing;
    },
    // The program refused the replay: the session plays as usual.
    refused: function (message) {
      playing = null;
      checks = null;
      body.dataset.replay = 'off';
      status.hidden = false;
      status.textContent = 'Replay refused: ' + message;
    },
    // New lines of the session's recording, with the players and score so far.
    lines: function (text, players, score1, score2) {
      current.text += text;
      current.players = players;
      current.score = [score1, score2];
      compare(text);
      saveCurrent();
    },
    // The program starts again (a jump back): its recording starts again too.
    restarted: function () {
      current.text = '';
    },
    // The program starts again online: a new game to keep, and no replay plays.
    online: function () {
      saveCurrent();
      current.id = Date.now();
      current.date = new Date(current.id).toISOString();
      current.text = '';
      keep = false;
      playing = null;
      checks = null;
      body.dataset.replay = 'off';
      dropSeekBar();
      showStatus();
    },
    watchLive: function () {
      live = true;
      body.dataset.replay = 'on';
      showStatus();
    },
    status: function (speed, us, paused, progress) {
      shown = { speed: speed, us: us, paused: paused === 1, ended: paused === 2, scanning: paused === 3,
        progress: progress };
      if (seekBar !== null) seekBar.at(us / 1000);
      showStatus();
    },
    // The replay's serves, read through as it opened: its seek bar.
    serves: function (list) {
      if (playing === null || seekBar !== null) return;
      const serves = list.split(',').filter(Boolean).map(Number);
      const lengthMs = lengthUs(playing) / 1000;
      const seek = (ms) => Module['qxPage'].send(Module['qxPageEvents'].kinds.replaySeek, -1, ms);
      import('./seek.js').then(function (module) {
        if (playing !== null && seekBar === null) seekBar = module.seekBar(byId('frame'), lengthMs, serves, seek);
      }).catch(function () {});
    },
    // What the tests read: the replay's first difference (or null) and this session's recording.
    differs: () => differs,
    recording: () => current.text,
  };
})();

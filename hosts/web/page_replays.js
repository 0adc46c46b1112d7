// The page's replays: every session that reaches play is recorded and the
// newest are kept in the browser (IndexedDB), each with a small picture of
// where it stands; the Replays panel (a module of its own, replays_panel.js,
// fetched when it first opens) lists them, opens one, a file chosen or dropped
// on the page, or a shared link; while one plays, its keys and on-screen
// controls pace it; a replay is shared as a link (the file compressed into the
// fragment, which never reaches a server) or downloaded as a .qxr file; the
// last 30 s, watched or played, are saved as a clip.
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
  const current = {
    id: started, date: new Date(started).toISOString(), text: '', players: 0, score: [0, 0], us: 0, picture: '',
  };
  // The screen as the list shows it: a fifth of its size.
  let small = null;
  function pictureNow() {
    small = small || Object.assign(document.createElement('canvas'), { width: 64, height: 40 });
    small.getContext('2d').drawImage(byId('screen'), 0, 0, 64, 40);
    return small.toDataURL();
  }
  // Kept once the session reaches play (a replay's session: once the player takes over).
  let keep = false;
  let saving = Promise.resolve();
  function saveCurrent() {
    if (!keep) return;
    const record = Object.assign({}, current);
    saving = saving.then(() => save(record)).then(refreshPanel).catch(function () {});
    clipButton.hidden = false;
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
  async function textOfLink(fragment) {
    const binary = atob(fragment.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    return new TextDecoder().decode(await squeeze(bytes, new DecompressionStream('deflate-raw')));
  }
  // ---- Clips as video ---------------------------------------------------------

  // The clip's run again off screen (the program's, at once): its four colours, each picture from program
  // time fromUs on with its time, four pixels a byte, and each tone then, as loud as the page's at volume 100;
  // null when the program cannot read it.
  function pictures(text, fromUs) {
    const run = { colours: null, shown: [], tones: [], gain: Module['qxPage'].fullGain };
    Module['qxClip'] = {
      text: text,
      colours: (colours) => { run.colours = colours; },
      picture: (packed, atUs) => run.shown.push({ atUs: atUs, packed: packed }),
      tone: (startUs, durationUs, hz) => run.tones.push({ startUs: startUs, durationUs: durationUs, hz: hz }),
    };
    try {
      return Module['_qx_page_clip_pictures'](fromUs) === 0 ? run : null;
    } finally {
      delete Module['qxClip'];
    }
  }

  // ---- The panel --------------------------------------------------------------

  // The panel's module, fetched when the panel first opens; it lists the kept games when it opens, and
  // again as the session is saved while it stays open.
  const panel = byId('replays');
  let panelModule = null;
  function panelReady() {
    panelModule = panelModule || import('./replays_panel.js').then((module) => module.start(panelSide));
    return panelModule;
  }
  function refreshPanel() {
    if (!panel.hidden && panelModule !== null) return panelModule.then((module) => module.show(false));
  }
  byId('replays-open').addEventListener('click', function () {
    panel.hidden = false;
    byId('replay-list').setAttribute('aria-busy', 'true');
    panelReady().then((module) => module.show(true));
  });
  // The last 30 s: of the replay watched, or of the game played up to its last second saved.
  const clipButton = byId('replay-clip');
  clipButton.addEventListener('click', function () {
    panelReady().then((module) => module.saveClip(playing !== null ? { text: playing, us: shown.us } :
      { text: current.text, us: lengthUs(current.text) }));
  });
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
  // What the panel's module takes from here.
  const panelSide = { list: list, playText: playText, clock: clock, lengthUs: lengthUs, squeeze: squeeze,
    linkLimit: linkLimit, pictures: pictures };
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
        clipButton.hidden = false;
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
      current.picture = pictureNow();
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

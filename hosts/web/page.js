// The page's side of the web host: the canvas, the keys, when the on-screen
// controls show (page_controls.js works them), the tones on the audio clock, the pause while nobody looks,
// the settings (the own keys in the Help: page_own_keys.js) and the note that the program has ended.
Module['qxPage'] = (function () {
  'use strict';
  const byId = (id) => document.getElementById(id);
  const canvas = byId('screen');
  // Desynchronised: the canvas goes to the display without a full page update for
  // each picture, which halves what a picture costs the browser.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  let image = null;
  // Sharp but even: the picture (320 x 200, kept apart) goes on the canvas at
  // the largest whole scale that fits the device pixels the canvas covers,
  // each of its pixels a block of whole device pixels; the browser smooths
  // only the rest of the way, so that every pixel shows as wide as any other.
  const picture = document.createElement('canvas');
  picture.width = 320;
  picture.height = 200;
  const pictureContext = picture.getContext('2d', { alpha: false });
  let scaleX = 1;
  let scaleY = 1;
  function fitCanvas(deviceWidth, deviceHeight) {
    const x = Math.max(1, Math.floor(deviceWidth / 320 + 1e-6));
    const y = Math.max(1, Math.floor(deviceHeight / 200 + 1e-6));
    if (x === scaleX && y === scaleY) return;
    scaleX = x;
    scaleY = y;
    canvas.width = 320 * x;
    canvas.height = 200 * y;
    context.imageSmoothingEnabled = false;
    context.drawImage(picture, 0, 0, canvas.width, canvas.height);
  }
  const sizes = new ResizeObserver(function (entries) {
    const entry = entries[entries.length - 1];
    const device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    if (device) fitCanvas(device.inlineSize, device.blockSize);
    else fitCanvas(entry.contentRect.width * devicePixelRatio, entry.contentRect.height * devicePixelRatio);
  });
  try {
    sizes.observe(canvas, { box: 'device-pixel-content-box' });
  } catch (error) {
    sizes.observe(canvas);  // a browser that does not count device pixels
  }
  const body = document.body;
  const endedText = byId('ended-text');
  const restart = byId('restart');

  // ---- Settings, kept in the browser -------------------------------------

  // (page_settings.js, before this script)
  const settings = Module['qxSettings'];
  const soundOn = () => settings.get('mute') === 'off';

  // ---- Input events for the host -------------------------------------------

  // Their kinds and sources, which the build writes from the host's page_events.h.
  const kinds = Module['qxPageEvents'].kinds;
  const sources = Module['qxPageEvents'].sources;
  const events = [];
  let running = true;
  let pausedNow = false;
  let wake = null;

  function send(kind, source, value) {
    if (!running) return;
    events.push([kind, source, value]);
    if (wake !== null) Promise.resolve().then(wakeHost);
  }
  function wakeHost() {
    if (wake === null) return;
    const wakeUp = wake.wakeUp;
    clearTimeout(wake.timer);
    wake = null;
    wakeUp();
  }

  // ---- Keyboard -----------------------------------------------------------

  // Keys without a character: the reference keyboard's scan codes, passed on
  // as their negatives. F1 and F8 reach the game as event keys.
  const scanCodes = {
    ArrowUp: 72, ArrowLeft: 75, ArrowRight: 77, ArrowDown: 80,
    Home: 71, End: 79, PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
  };
  // Keys whose character is a control code.
  const controlCodes = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27 };
  // Function keys the game has no use for keep what the browser does with them.
  const browserFunctionKeys = new Set(['F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F9', 'F10', 'F11', 'F12']);
  // The page key each physical key gave when it went down, for its release.
  const keysDown = new Map();

  // The game's code of a key event: a code point, minus a scan code, or 0.
  function pageKey(event) {
    const ctrl = event.ctrlKey && !event.altKey;  // AltGr reports Ctrl with Alt
    if (event.metaKey) return 0;
    if (event.key in scanCodes) return -scanCodes[event.key];
    if (event.key in controlCodes) return controlCodes[event.key];
    const characters = Array.from(event.key);
    if (characters.length !== 1) return 0;
    const character = characters[0];
    if (ctrl) return /^[a-zA-Z]$/.test(character) ? character.toLowerCase().charCodeAt(0) - 96 : 0;
    return character.codePointAt(0);
  }

  // Tab and Shift+Tab go round the page's controls (round Help's while it is
  // open, a modal dialog) and never out of the page, which would pause it as
  // if the player had gone away.
  function tabAround(event) {
    const within = help.hidden ? document : help;
    const stops = Array.from(within.querySelectorAll('button, input, select, canvas')).filter(
      (element) => !element.disabled && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden');
    const at = stops.indexOf(document.activeElement);
    const next = event.shiftKey ? (at <= 0 ? stops.length - 1 : -1) : (at === stops.length - 1 || at < 0 ? 0 : -1);
    if (next < 0 || stops.length === 0) return;
    event.preventDefault();
    stops[next].focus();
  }

  function onKeyDown(event) {
    startAudio();
    // Tab and Shift+Tab move the focus on, as on any page: the game has no use for Tab.
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey) {
      body.dataset.tabbed = '';
      tabAround(event);
      return;
    }
    if (!running) return;
    if (!help.hidden) {
      if (Module['qxOwnKeys'].asking()) {
        event.preventDefault();
        Module['qxOwnKeys'].take(event);
      } else if (event.key === 'Escape') {
        closeHelp();
      }
      return;
    }
    // A focused page button keeps its own Enter and Space.
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) return;
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    if (event.key === 'Pause') {
      event.preventDefault();
      if (!event.repeat) send(kinds.pauseNow, -1, 0);
      return;
    }
    const code = pageKey(event);
    if (code === 0) return;
    const browserKey = event.ctrlKey || event.altKey || browserFunctionKeys.has(event.key);
    if (!browserKey) event.preventDefault();
    // The held-key rule repeats a held key; the browser's own repeats are left out.
    if (event.repeat && keysDown.has(event.code)) return;
    keysDown.set(event.code, code);
    send(kinds.keyDown, sources.keyboard, code);
  }

  function onKeyUp(event) {
    const code = keysDown.get(event.code);
    if (code === undefined) return;
    keysDown.delete(event.code);
    send(kinds.keyUp, sources.keyboard, code);
  }

  function releaseEverything() {
    keysDown.clear();
    send(kinds.releaseAll, -1, 0);
  }

  // ---- On-screen controls (page_controls.js) ---------------------------------

  let touchSeen = matchMedia('(pointer: coarse)').matches;
  function showControls() {
    const wanted = settings.get('on_screen_controls');
    const shown = wanted === 'on' || (wanted === 'auto' && touchSeen);
    body.dataset.controls = shown ? 'on' : 'off';
  }
  window.addEventListener('pointerdown', function (event) {
    if (event.pointerType === 'touch' && !touchSeen) {
      touchSeen = true;
      showControls();
    }
  }, true);

  // ---- Sound ----------------------------------------------------------------

  // Tones go on the audio clock at their program time plus one fixed lead, so
  // the gaps between them are the program's. A tone that starts within the
  // timers' lateness after the last one's end joins it.
  const leadS = 0.05;
  const joinS = 0.004;
  // The silent graph is suspended this long after the last tone's end (tones
  // that follow each other closely share one stretch of the audio clock).
  const restMs = 100;
  let audio = null;
  let toneRun = null;  // { base: audio time less program time, end: the last tone's end }
  let restTimer = 0;

  // Browsers let a page sound only after the player has pressed a key or
  // tapped; tones before that are left out.
  function startAudio() {
    if (!soundOn() || audio !== null) return;
    try {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      const audioContext = new AudioContext();
      const oscillator = audioContext.createOscillator();
      oscillator.type = 'square';
      const gain = audioContext.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain);
      gain.connect(audioContext.destination);
      oscillator.start();
      audio = { context: audioContext, oscillator: oscillator, gain: gain };
      rest();
    } catch (error) {
      audio = null;
    }
  }

  const fullGain = 0.16;  // a square wave's amplitude at volume 100
  const toneGain = () => fullGain * settings.gain();

  function tone(hz, startMs, durationMs, nowMs) {
    if (audio === null || !soundOn() || pausedNow) return;
    const audioContext = audio.context;
    if (audioContext.state === 'running') {
      place(hz, startMs, durationMs, nowMs);
      return;
    }
    const askedAt = performance.now();
    audioContext.resume().then(function () {
      if (!pausedNow) place(hz, startMs, durationMs, nowMs + performance.now() - askedAt);
    }, function () {});
  }

  function place(hz, startMs, durationMs, nowMs) {
    const now = audio.context.currentTime;
    if (toneRun === null || startMs / 1000 + toneRun.base < now) toneRun = { base: now + leadS - nowMs / 1000, end: 0 };
    let at = startMs / 1000 + toneRun.base;
    if (at < toneRun.end + joinS) at = toneRun.end;
    const end = at + durationMs / 1000;
    audio.oscillator.frequency.setValueAtTime(hz, at);
    audio.gain.gain.cancelScheduledValues(at);
    audio.gain.gain.setValueAtTime(toneGain(), at);
    audio.gain.gain.setValueAtTime(0, end);
    toneRun.end = end;
    clearTimeout(restTimer);
    restTimer = setTimeout(rest, (end - now) * 1000 + restMs);
  }

  // Silence now and suspend the graph until the next tone.
  function rest() {
    clearTimeout(restTimer);
    toneRun = null;
    if (audio === null) return;
    const now = audio.context.currentTime;
    audio.gain.gain.cancelScheduledValues(now);
    audio.gain.gain.setValueAtTime(0, now);
    if (audio.context.state === 'running') audio.context.suspend().catch(function () {});
  }

  // ---- Pause ----------------------------------------------------------------

  function pauseWhenAway() {
    releaseEverything();
    if (settings.get('pause_when_inactive') !== 'off') send(kinds.pauseNow, -1, 0);
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') pauseWhenAway();
  });
  window.addEventListener('blur', pauseWhenAway);
  // A tap anywhere but on the page's buttons ends a pause (and is dropped).
  window.addEventListener('pointerup', function (event) {
    startAudio();
    if (audio !== null && soundOn() && audio.context.state === 'suspended' && toneRun === null) {
      // The gesture lets the graph start; it rests again at once.
      audio.context.resume().then(rest, function () {});
    }
    if (pausedNow && !event.target.closest('button, input, select, #help')) send(kinds.resumeNow, -1, 0);
  });

  // ---- The page's buttons and help ----------------------------------------

  const help = byId('help');
  const soundButton = byId('sound');
  const volume = byId('volume');
  // Help holds the game while it is open, and closing it goes on (unless it was paused before).
  let helpPaused = false;
  function closeHelp() {
    help.hidden = true;
    if (helpPaused) send(kinds.resumeNow, -1, 0);
    helpPaused = false;
    canvas.focus();
  }
  function showSound() {
    soundButton.setAttribute('aria-pressed', String(soundOn()));
    soundButton.textContent = soundOn() ? 'Sound on' : 'Sound off';
    volume.value = settings.get('volume');
  }
  soundButton.addEventListener('click', function () {
    settings.set('mute', soundOn() ? 'on' : 'off');
    showSound();
    if (soundOn()) startAudio();
    else rest();
  });
  volume.addEventListener('input', function () {
    settings.set('volume', volume.value);
  });
  byId('pause').addEventListener('click', function () {
    send(pausedNow ? kinds.resumeNow : kinds.pauseNow, -1, 0);
  });
  const fullscreen = byId('fullscreen');
  fullscreen.addEventListener('click', function () {
    if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(function () {});
  });
  document.addEventListener('fullscreenchange', function () {
    fullscreen.setAttribute('aria-pressed', String(Boolean(document.fullscreenElement)));
  });
  byId('help-open').addEventListener('click', function () {
    if (!help.hidden) return;
    helpPaused = !pausedNow;
    send(kinds.pauseNow, -1, 0);
    help.hidden = false;
    byId('help-close').focus();
  });
  byId('help-close').addEventListener('click', closeHelp);
  // (No destructuring here: Emscripten's optimiser of this file does not know it.)
  const choices = { 'set-repeat': 'key_repeat', 'set-controls': 'on_screen_controls' };
  const pauseHidden = byId('set-pause');
  for (const id of Object.keys(choices)) {
    const name = choices[id];
    const select = byId(id);
    select.addEventListener('change', function () {
      settings.set(name, select.value);
      if (name === 'key_repeat') send(kinds.repeatRate, -1, settings.wordNumber('key_repeat'));
      showControls();
    });
  }
  pauseHidden.addEventListener('change', function () {
    settings.set('pause_when_inactive', pauseHidden.checked ? 'on' : 'off');
  });
  // The colours and flashes: the host takes them (and own keys) when told.
  const shownChoices = { 'set-palette': 'palette', 'set-soft': 'soft_flashes' };
  for (const id of Object.keys(shownChoices)) {
    const select = byId(id);
    select.addEventListener('change', function () {
      settings.set(shownChoices[id], select.value);
      send(kinds.choicesChanged, -1, 0);
    });
  }
  const lessMotion = matchMedia('(prefers-reduced-motion: reduce)');
  lessMotion.addEventListener('change', function () { send(kinds.choicesChanged, -1, 0); });

  // The settings as kept, on the page's controls and for the host.
  function showSettings() {
    for (const id of Object.keys(choices)) byId(id).value = settings.get(choices[id]);
    for (const id of Object.keys(shownChoices)) byId(id).value = settings.get(shownChoices[id]);
    Module['qxOwnKeys'].show();
    pauseHidden.checked = settings.get('pause_when_inactive') === 'on';
    showSound();
    showControls();
    send(kinds.repeatRate, -1, settings.wordNumber('key_repeat'));
  }
  // A button clicked with the mouse gives the keys back to the game, so that
  // Enter or Space goes to a prompt and not to the button again.
  byId('bar').addEventListener('click', function (event) {
    if (event.detail > 0 && help.hidden) canvas.focus();
  });

  // ---- The game's words for screen readers ------------------------------------

  // The live region says each line as the game writes it (web_host.cpp); the
  // canvas's name says the moment, in play whose turn it is and the score.
  const said = byId('said');
  const scoreRow = 3;
  let scores = [];
  let momentNow = { name: 'none', pads: 0, turn: 0 };
  const momentNames = {
    menu: 'Menu', players: 'How many players', speed: 'Game speed', 'yes-no': 'Reset scores, yes or no',
    'any-key': 'Press any key',
  };
  function nameTheMoment() {
    let name = momentNames[momentNow.name] || "The game's screen";
    if (momentNow.name === 'play') {
      const score = scores.length === 2 ? ', ' + scores[0] + ' to ' + scores[1] : scores.length === 1 ? ', ' + scores[0] : '';
      name = (momentNow.pads === 2 ? 'Player ' + momentNow.turn + "'s turn" : 'Play') + score;
    }
    canvas.setAttribute('aria-label', name);
  }

  // ---- The end --------------------------------------------------------------

  function showEnded(text, error) {
    running = false;
    rest();
    Module['qxControls'].stop();
    body.dataset.state = error ? 'stopped' : 'ended';
    endedText.textContent = text;
    restart.focus();
  }

  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  restart.addEventListener('click', function () { window.location.reload(); });

  Module['onRuntimeInitialized'] = function () {
    settings.load();
    showSettings();
    body.dataset.state = 'running';
    Module['qxControls'].start();
    canvas.focus();
  };
  Module['onAbort'] = function (what) {
    if (body.dataset.state === 'loading') {
      // The files came but do not make a program (damaged, or from two builds).
      running = false;
      body.dataset.state = 'failed';
      byId('progress').hidden = true;
      byId('note').textContent = 'The download of the game failed: a file arrived damaged or from another ' +
        'version. Try again; if it happens again, the site may be being updated, so try again later.';
      byId('retry').hidden = false;
      return;
    }
    showEnded('The program stopped: ' + what, true);
  };

  return {
    // An input event for the host (page_replays.js sends the replay controls).
    send: send,
    // The host's sleep ends now (a message of the online game came).
    wake: function () {
      if (wake !== null) Promise.resolve().then(wakeHost);
    },
    // The canvas picture lives in the program's memory: the image is a view
    // of it (made again when the memory grows), and only the rectangle that
    // changed is put on the canvas.
    draw: function (heap, rgba, x, y, width, height) {
      if (image === null || image.data.buffer !== heap.buffer || image.data.byteOffset !== rgba) {
        image = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, 320 * 200 * 4), 320, 200);
      }
      pictureContext.putImageData(image, 0, 0, x, y, width, height);
      context.imageSmoothingEnabled = false;
      context.drawImage(picture, x, y, width, height, x * scaleX, y * scaleY, width * scaleX, height * scaleY);
    },
    nextEvent: function (heap, at) {
      const event = events.shift();
      if (event === undefined) return kinds.noEvent;
      heap[at] = event[1];
      heap[at + 1] = event[2];
      return event[0];
    },
    sleep: function (ms, wakeUp) {
      wake = { wakeUp: wakeUp, timer: ms < 0 ? 0 : setTimeout(wakeHost, ms) };
      if (events.length > 0) Promise.resolve().then(wakeHost);
    },
    tone: tone,
    // A tone's square wave's amplitude at volume 100.
    fullGain: fullGain,
    paused: function (paused) {
      pausedNow = paused === 1;
      body.dataset.paused = String(pausedNow);
      byId('pause').setAttribute('aria-pressed', String(pausedNow));
      if (pausedNow) rest();
    },
    // The moment's name (index.html's data-moment shows the keys that fit), how
    // many pads play has and whose turn it is (0 outside play).
    moment: function (name, pads, turn) {
      body.dataset.moment = name;
      body.dataset.pads = String(pads);
      body.dataset.turn = String(turn);
      momentNow = { name: name, pads: pads, turn: turn };
      nameTheMoment();
    },
    // A line the game wrote (its row on the text screen), for screen readers.
    say: function (row, text) {
      const line = document.createElement('p');
      line.textContent = text;
      said.append(line);
      while (said.childElementCount > 8) said.firstElementChild.remove();
      if (row === scoreRow && /^[0-9]+(, [0-9]+)?$/.test(text)) {
        scores = text.split(', ');
        nameTheMoment();
      }
    },
    // Whether wall flashes are soft: the player's choice, or the system's wish for less motion.
    softFlashes: function () {
      const chosen = settings.get('soft_flashes');
      return chosen === 'on' || (chosen === 'auto' && lessMotion.matches);
    },
    ended: function (status, errorLine) {
      showEnded(status === 0 ? 'The game has ended.' : 'The program stopped: ' + errorLine, status !== 0);
    },
  };
})();

// The page's side of the web host: the canvas, the keys, the tone and the note that the program has ended.
Module['qxPage'] = (function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(320, 200);
  const note = document.getElementById('note');
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const restart = document.getElementById('restart');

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
  const browserFunctionKeys = new Set(['F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F9', 'F10']);

  const keys = [];
  let audio = null;
  let running = true;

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

  function onKeyDown(event) {
    startAudio();
    if (!running) return;
    const code = pageKey(event);
    if (code === 0) return;
    keys.push(code);
    const browserKey = event.ctrlKey || event.altKey || browserFunctionKeys.has(event.key);
    if (!browserKey) event.preventDefault();
  }

  // Browsers let a page sound only after the player has pressed a key or
  // clicked; tones before that are left out.
  function startAudio() {
    try {
      if (audio === null) {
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
      }
      if (audio.context.state === 'suspended') audio.context.resume();
    } catch (error) {
      audio = null;
    }
  }

  const toneVolume = 0.08;

  function tone(hz, durationMs) {
    if (audio === null || audio.context.state !== 'running') return;
    // The end is set when the tone starts, so no stall of the page can leave it sounding.
    const now = audio.context.currentTime;
    audio.oscillator.frequency.setValueAtTime(hz, now);
    audio.gain.gain.cancelScheduledValues(now);
    audio.gain.gain.setValueAtTime(toneVolume, now);
    audio.gain.gain.setValueAtTime(0, now + durationMs / 1000);
  }

  function silence() {
    if (audio === null) return;
    const now = audio.context.currentTime;
    audio.gain.gain.cancelScheduledValues(now);
    audio.gain.gain.setValueAtTime(0, now);
  }

  function showEnded(text) {
    running = false;
    silence();
    document.body.dataset.state = 'ended';
    endedText.textContent = text;
    ended.hidden = false;
    restart.focus();
  }

  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('pointerdown', startAudio);
  restart.addEventListener('click', function () { window.location.reload(); });

  Module['onRuntimeInitialized'] = function () {
    document.body.dataset.state = 'running';
    note.hidden = true;
    canvas.focus();
  };
  Module['onAbort'] = function (what) {
    showEnded('The program stopped: ' + what);
  };

  return {
    draw: function (rgba) {
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
    },
    nextKey: function () { return keys.length === 0 ? 0 : keys.shift(); },
    tone: tone,
    ended: function (status, errorLine) {
      showEnded(status === 0 ? 'The program has ended.' : 'The program stopped: ' + errorLine);
    },
  };
})();

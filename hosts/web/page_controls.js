// The page's on-screen controls and controllers: a thumb pad for each player
// that follows the finger, the keys of the moment, F8's question, a tap on the
// court where any key goes on, and the first two controllers' directions and
// buttons. They send the page's input events (Module.qxPage.send); which of
// them reach the game is the key feed's rule (platform/services/key_feed.h). Put after
// page.js.
Module['qxControls'] = (function () {
  'use strict';
  const byId = (id) => document.getElementById(id);
  const body = document.body;
  const kinds = Module['qxPageEvents'].kinds;
  const sources = Module['qxPageEvents'].sources;
  const send = (kind, source, value) => Module['qxPage'].send(kind, source, value);
  const padSource = (pad) => (pad.id === 'pad2' ? sources.touchPad2 : sources.touchPad1);
  const f8 = -66;

  // ---- Thumb pads ---------------------------------------------------------------

  // A finger on a pad steers by where it is, however it slides: the pad keeps
  // it (pointer capture), and the direction is the side of the pad's centre
  // it is on; in the middle it steers nowhere.
  const fingers = new Map();

  function directionAt(pad, x, y) {
    const box = pad.getBoundingClientRect();
    const dx = x - (box.left + box.width / 2);
    const dy = y - (box.top + box.height / 2);
    const middle = box.width / 6;
    if (Math.abs(dx) < middle && Math.abs(dy) < middle) return -1;
    if (Math.abs(dx) > Math.abs(dy)) return dx < 0 ? 0 : 1;
    return dy < 0 ? 2 : 3;
  }

  function steer(finger, direction) {
    if (direction === finger.direction) return;
    const button = (d) => finger.pad.querySelector('[data-dir="' + d + '"]');
    if (finger.direction >= 0) {
      button(finger.direction).classList.remove('down');
      send(kinds.padUp, padSource(finger.pad), finger.direction);
    }
    finger.direction = direction;
    if (direction >= 0) {
      button(direction).classList.add('down');
      send(kinds.padDown, padSource(finger.pad), direction);
    }
  }

  function onPadDown(event) {
    const pad = event.currentTarget;
    event.preventDefault();  // no focus, no text selection, no emulated mouse
    if (fingers.has(event.pointerId)) return;
    pad.setPointerCapture(event.pointerId);
    const finger = { pad: pad, direction: -1 };
    fingers.set(event.pointerId, finger);
    steer(finger, directionAt(pad, event.clientX, event.clientY));
  }
  function onPadMove(event) {
    const finger = fingers.get(event.pointerId);
    if (finger !== undefined) steer(finger, directionAt(finger.pad, event.clientX, event.clientY));
  }
  function onPadUp(event) {
    const finger = fingers.get(event.pointerId);
    if (finger === undefined) return;
    fingers.delete(event.pointerId);
    steer(finger, -1);
  }
  for (const pad of document.querySelectorAll('.pad')) {
    pad.addEventListener('pointerdown', onPadDown);
    pad.addEventListener('pointermove', onPadMove);
    pad.addEventListener('pointerup', onPadUp);
    pad.addEventListener('pointercancel', onPadUp);
    pad.addEventListener('lostpointercapture', onPadUp);
    // A direction worked from the keyboard or a screen reader: one step.
    pad.addEventListener('click', function (event) {
      const button = event.target.closest('button');
      if (event.detail !== 0 || button === null) return;
      send(kinds.padDown, padSource(pad), Number(button.dataset.dir));
      send(kinds.padUp, padSource(pad), Number(button.dataset.dir));
    });
  }

  // ---- The keys of the moment ------------------------------------------------------

  // Each press is one finger's, so several fingers work at once; the pressed
  // look lasts while the finger is down.
  const presses = new Map();

  function keyDown(button, pointerId) {
    const key = Number(button.dataset.key);
    if (key === f8) {
      askQuit();
      return;
    }
    presses.set(pointerId, button);
    button.classList.add('down');
    send(kinds.keyDown, sources.screenKeys, key);
  }
  function keyUp(pointerId) {
    const button = presses.get(pointerId);
    if (button === undefined) return;
    presses.delete(pointerId);
    button.classList.remove('down');
    send(kinds.keyUp, sources.screenKeys, Number(button.dataset.key));
  }
  for (const keys of [byId('keys'), byId('sys-keys')]) {
    keys.addEventListener('pointerdown', function (event) {
      const button = event.target.closest('button[data-key]');
      if (button === null) return;
      event.preventDefault();
      if (!presses.has(event.pointerId)) keyDown(button, event.pointerId);
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      keys.addEventListener(end, (event) => keyUp(event.pointerId));
    }
    keys.addEventListener('click', function (event) {
      const button = event.target.closest('button[data-key]');
      if (event.detail !== 0 || button === null) return;
      keyDown(button, 'click');
      keyUp('click');
    });
  }
  for (const element of [byId('play'), byId('quit-ask')]) {
    element.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // F8 on the screen asks first: the game waits paused meanwhile.
  const quitAsk = byId('quit-ask');
  let quitPaused = false;
  function askQuit() {
    if (!quitAsk.hidden) return;
    // Going on after the question leaves a pause that was there before it.
    quitPaused = body.dataset.paused !== 'true';
    send(kinds.pauseNow, -1, 0);
    quitAsk.hidden = false;
    byId('quit-yes').focus();
  }
  function answerQuit(quit) {
    quitAsk.hidden = true;
    if (quit) {
      send(kinds.keyDown, sources.screenKeys, f8);
      send(kinds.keyUp, sources.screenKeys, f8);
    } else {
      if (quitPaused) send(kinds.resumeNow, -1, 0);
      byId('screen').focus();
    }
  }
  byId('quit-yes').addEventListener('click', () => answerQuit(true));
  byId('quit-no').addEventListener('click', () => answerQuit(false));

  // Where any key goes on, so does a tap on the court (one that ends a pause only ends it).
  const canvas = byId('screen');
  let tapInPause = false;
  canvas.addEventListener('pointerdown', function () { tapInPause = body.dataset.paused === 'true'; });
  canvas.addEventListener('click', function () {
    if (tapInPause || body.dataset.moment !== 'any-key' || body.dataset.paused === 'true') return;
    send(kinds.keyDown, sources.screenKeys, 32);
    send(kinds.keyUp, sources.screenKeys, 32);
  });

  // ---- Controllers --------------------------------------------------------------------

  // The standard mapping's d-pad up, down, left, right, with the pads' directions.
  const padButtons = [[12, 2], [13, 3], [14, 0], [15, 1]];
  // A, B, X, Y, the shoulders, Back and Start give the moment's keys (the host knows which).
  const faceButtons = [0, 1, 2, 3, 4, 5, 8, 9];
  const buttonA = 0;
  const buttonB = 1;
  const buttonBack = 8;
  const help = byId('help');
  // The stick's dead zone, with a little hysteresis.
  const stickOn = 0.5;
  const stickOff = 0.35;
  const gamepadState = [null, null];
  let gamepadTimer = 0;

  function connectedGamepads() {
    const all = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    return all.filter((pad) => pad && pad.connected).slice(0, 2);
  }
  const pressed = (pad, button) => Boolean(pad.buttons[button] && pad.buttons[button].pressed);

  // The page's own questions take a controller's buttons first: F8's (A quits,
  // B goes on) and Help (any button closes it); Back outside play asks F8's.
  function pressButton(source, button) {
    if (!quitAsk.hidden) {
      if (button === buttonA || button === buttonB) answerQuit(button === buttonA);
      return;
    }
    if (!help.hidden) {
      byId('help-close').click();
      return;
    }
    if (button === buttonBack && body.dataset.moment !== 'play') {
      askQuit();
      return;
    }
    send(kinds.padButton, source, button);
  }

  function readGamepads() {
    const pads = connectedGamepads();
    for (let player = 0; player < 2; ++player) {
      const pad = pads[player];
      const source = player === 0 ? sources.gamepad1 : sources.gamepad2;
      let state = gamepadState[player];
      if (!pad) {
        if (state !== null) send(kinds.releaseAll, source, 0);
        gamepadState[player] = null;
        continue;
      }
      if (state === null || state.index !== pad.index) {
        if (state !== null) send(kinds.releaseAll, source, 0);
        state = gamepadState[player] = { index: pad.index, held: [false, false, false, false],
          stick: [false, false, false, false], buttons: faceButtons.map((button) => pressed(pad, button)) };
      }
      const x = pad.axes[0] || 0;
      const y = pad.axes[1] || 0;
      const beyond = [x < -stickOn, x > stickOn, y < -stickOn, y > stickOn];
      const within = [x > -stickOff, x < stickOff, y > -stickOff, y < stickOff];
      for (let direction = 0; direction < 4; ++direction) {
        if (beyond[direction]) state.stick[direction] = true;
        if (within[direction]) state.stick[direction] = false;
      }
      const dpad = [false, false, false, false];
      for (const pair of padButtons) dpad[pair[1]] = pressed(pad, pair[0]);
      for (let direction = 0; direction < 4; ++direction) {
        const held = dpad[direction] || state.stick[direction];
        if (held !== state.held[direction]) send(held ? kinds.padDown : kinds.padUp, source, direction);
        state.held[direction] = held;
      }
      faceButtons.forEach(function (button, i) {
        const down = pressed(pad, button);
        if (down && !state.buttons[i]) pressButton(source, button);
        state.buttons[i] = down;
      });
    }
    // Read them as often as a display refreshes, and only while there are any.
    const any = pads.length > 0;
    if (any && gamepadTimer === 0) gamepadTimer = setInterval(readGamepads, 16);
    if (!any && gamepadTimer !== 0) {
      clearInterval(gamepadTimer);
      gamepadTimer = 0;
    }
  }
  window.addEventListener('gamepadconnected', readGamepads);
  window.addEventListener('gamepaddisconnected', readGamepads);

  return {
    // The program runs: controllers connected before are read from now on.
    start: readGamepads,
    // The game has ended: nothing is held, nothing asked.
    stop: function () {
      quitAsk.hidden = true;
      fingers.clear();
      presses.clear();
      document.querySelectorAll('#play .down').forEach((button) => button.classList.remove('down'));
    },
  };
})();

// The page's online play, loaded when a player asks for it (page_online.js):
// the "Play online" dialog (host a game: its code, link and QR code; or join
// by a code), the relay client over WebSocket, and what the player is told.
// The program's session decides everything else; this only carries its
// messages, binary, on the subjects the program names.
import { wsconnect } from '@nats-io/nats-core';
import nacl from 'tweetnacl';
import { encode } from 'uqr';

let page = null;
let connection = null;
// idle, connecting, waiting (for the other side's hello), playing, ended.
let phase = 'idle';
let room = null;
let role = 0;
let delayMs = 0;
// Whether the relay connection stands, and how many times it came back after a drop (the session reads both).
let linkUp = true;
let reconnectCount = 0;

const element = (tag, properties, ...children) => {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
};

// ---- The dialog --------------------------------------------------------------

let dialog = null;
let message;
let codeField;
let hostButton;
let joinButton;
let roomPart;
let status;

function build() {
  const style = 'position: fixed; inset: 5% 5% auto 5%; max-height: 90%; overflow: auto; z-index: 2; ' +
    'background: #111; color: #ddd; border: 1px solid #5ff; padding: 1em; -webkit-user-select: text; user-select: text;';
  hostButton = element('button', { type: 'button', id: 'online-host', textContent: 'Host a game' });
  codeField = element('input', {
    id: 'online-code', autocomplete: 'off', spellcheck: false, placeholder: 'XXXX-XXXX-XXXX-XXXX', size: 22,
  });
  joinButton = element('button', { type: 'button', id: 'online-join', textContent: 'Join' });
  message = element('p', { id: 'online-message', role: 'status' });
  roomPart = element('div', { id: 'online-room', hidden: true });
  const close = element('button', { type: 'button', id: 'online-close', textContent: 'Close' });
  dialog = element('div', { id: 'online', role: 'dialog', ariaLabel: 'Play online', hidden: true },
    element('p', { textContent: 'Play a friend on another device: one hosts a game and gives the other its code or link.' }),
    element('p', {}, hostButton, ' or ', element('label', {}, 'join the game with the code ', codeField), ' ', joinButton),
    message, roomPart, close);
  dialog.style.cssText = style;
  document.body.appendChild(dialog);
  hostButton.addEventListener('click', () => host());
  joinButton.addEventListener('click', () => join(codeField.value, null));
  codeField.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') join(codeField.value, null);
  });
  close.addEventListener('click', closeDialog);
  dialog.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') closeDialog();
    // The dialog's keys are its own, not the game's.
    event.stopPropagation();
  });
  status = element('span', { id: 'online-status', role: 'status', hidden: true });
  document.getElementById('bar').appendChild(status);
}

function say(text) {
  message.textContent = text;
}

function showDialog() {
  if (dialog === null) build();
  const opening = dialog.hidden;
  dialog.hidden = false;
  const idle = phase === 'idle' || phase === 'ended';
  hostButton.disabled = !idle;
  joinButton.disabled = !idle;
  codeField.disabled = !idle;
  if (idle) {
    roomPart.hidden = true;
    say('Through the relay ' + page.relay() + ' (Help has the setting).');
  }
  // Open already (Enter in the code field), the focus stays where the player is.
  if (opening) (idle ? hostButton : dialog.querySelector('#online-close')).focus();
}

// Closed before a game began in it, the room is given up.
function closeDialog() {
  dialog.hidden = true;
  if (phase === 'connecting' || phase === 'waiting') leaveRoom();
  document.getElementById('screen').focus();
}

function leaveRoom() {
  page.cancel();
  disconnect();
  phase = 'idle';
}

// What was published goes out before the connection closes (a refusal's answer, this side's leaving).
function disconnect() {
  const closing = connection;
  connection = null;
  if (closing !== null) closing.flush().catch(() => {}).finally(() => closing.close().catch(() => {}));
}

// ---- The relay ---------------------------------------------------------------

async function connect(relay, made) {
  // One address, or a cluster's nodes comma-separated.
  const servers = relay.split(',').map((each) => each.trim()).filter((each) => each !== '');
  if (servers.length === 0 || !servers.every((each) => /^wss?:\/\/[^\s/]+/.test(each))) {
    say('The relay ' + relay + ' is not a WebSocket address (ws://HOST:PORT or wss://HOST).');
    page.cancel();
    phase = 'idle';
    return false;
  }
  phase = 'connecting';
  say('Connecting to the relay ' + relay + '\u2026');
  try {
    // A dropped connection comes back on its own, to this node or the next, for as long as the page plays;
    // a dead one is seen within a few seconds.
    connection = await wsconnect({
      servers, timeout: 5000, maxReconnectAttempts: -1, reconnectTimeWait: 250, reconnectJitter: 250,
      pingInterval: 2000, maxPingOut: 2,
    });
    // The match's room (a watcher's is its watch room, lane 1), and a host's watchers' room beside it.
    const lanes = [[made.reads, made.lane || 0]];
    if (made.watchReads) lanes.push([made.watchReads, 1]);
    for (const [reads, lane] of lanes) {
      connection.subscribe(reads, {
        callback: (error, received) => {
          if (error === null) page.received(received.subject, received.data, lane);
        },
      });
    }
    await connection.flush();
  } catch (error) {
    disconnect();
    page.cancel();
    phase = 'idle';
    if (/maximum connections/i.test(error.message)) {
      say('The relay is full: try again later');
      return false;
    }
    const reason = error && error.message ? ' (' + error.message + ')' : '';
    say('The relay ' + relay + ' did not answer' + reason + '. Is it running (./relay.sh on the machine ' +
      'that serves the page), and is the relay in Help right?');
    return false;
  }
  if (phase !== 'connecting') return false;
  const ours = connection;
  linkUp = true;
  (async () => {
    for await (const news of ours.status()) {
      if (ours !== connection) break;
      if (news.type === 'disconnect') linkUp = false;
      if (news.type === 'reconnect') {
        linkUp = true;
        reconnectCount += 1;
      }
    }
  })().catch(() => {});
  ours.closed().then(() => {
    if (ours === connection && phase !== 'ended') {
      say('The relay closed the connection.');
      if (phase === 'playing') showStatus('the relay closed the connection');
    }
  });
  phase = 'waiting';
  room = made;
  page.begin();
  return true;
}

// ---- The link's address -------------------------------------------------------

// Where the friend's device finds this page: this page's own address unless the host gave another (kept).
const addressKey = 'quorvix.page_address';
const ownAddress = () => location.origin + location.pathname;
function pageAddress() {
  try {
    return localStorage.getItem(addressKey) || ownAddress();
  } catch (error) {
    return ownAddress();
  }
}
function keepPageAddress(address) {
  try {
    if (address === ownAddress()) localStorage.removeItem(addressKey);
    else localStorage.setItem(addressKey, address);
  } catch (error) {
    // Not kept; this room's link has it all the same.
  }
}
// An address only this machine reaches: the friend's device would look for the page on itself.
function onThisMachineOnly(url) {
  try {
    return /^(localhost|.*\.localhost|127(\.\d+){3}|\[::1\])$/i.test(new URL(url).hostname);
  } catch (error) {
    return false;
  }
}

async function host() {
  const made = page.room(1, '');
  if (made.error) {
    say(made.error);
    return;
  }
  role = 1;
  if (!(await connect(page.relay(), made))) return;
  const address = element('input', { id: 'online-page-address', type: 'url', spellcheck: false, size: 40,
    value: pageAddress() });
  const anchor = element('a', { id: 'online-link', target: '_blank' });
  const note = element('p', { id: 'online-link-note' });
  let qr = element('span');
  // Watchers get a code and a link of their own, which cannot join the game.
  const watchAnchor = element('a', { id: 'online-watch-link', target: '_blank' });
  const watchButton = element('button', { type: 'button', id: 'online-watch', textContent: 'Watch' });
  const watchPart = element('div', { id: 'online-watch-part', hidden: true },
    element('p', {}, 'Anyone watches the match live with the watch code ',
      element('strong', { id: 'online-watch-code', textContent: made.watchCode }), ' or the link ', watchAnchor,
      '; they cannot play in it.'), element('span'));
  const showWatchQr = () => watchPart.lastChild.replaceWith(qrCanvas(watchAnchor.href));
  watchButton.addEventListener('click', () => {
    watchPart.hidden = false;
    watchButton.hidden = true;
    showWatchQr();
  });
  const showLink = function () {
    let base = address.value.trim().split('#')[0];
    let parsed = null;
    try {
      parsed = new URL(base);
    } catch (error) {
      parsed = null;
    }
    if (parsed === null || !/^https?:$/.test(parsed.protocol) || !/^https?:\/\/[^\s/]+/.test(base)) {
      note.textContent = 'That is not the address of a page (http://HOST:PORT/ or https://...): the link stays as it was.';
      return;
    }
    if (!/\/[^/]*$/.test(base.replace(/^https?:\/\//, ''))) base += '/';
    keepPageAddress(base);
    const relayPart = page.relay() !== page.defaultRelay ? '&relay=' + encodeURIComponent(page.relay()) : '';
    const link = base + '#join=' + made.code + relayPart;
    anchor.href = anchor.textContent = link;
    watchAnchor.href = watchAnchor.textContent = base + '#watch=' + made.watchCode + relayPart;
    if (!watchPart.hidden) showWatchQr();
    const fresh = qrCanvas(link);
    qr.replaceWith(fresh);
    qr = fresh;
    const warnings = [];
    if (onThisMachineOnly(base)) {
      warnings.push('The link names ' + parsed.host + ', which only this machine reaches: for a phone or ' +
        'another computer, give above the address it reaches this page at (./web.sh --lan serves it on the network).');
    }
    if (page.relay() !== page.defaultRelay && onThisMachineOnly(page.relay().split(',')[0].trim())) {
      warnings.push('The relay ' + page.relay() + ' is on this machine only: another device needs its address on ' +
        'the network (Help has the setting).');
    }
    note.textContent = warnings.join(' ');
  };
  address.addEventListener('change', showLink);
  roomPart.replaceChildren(
    element('p', {}, 'Room code: ', element('strong', { id: 'online-room-code', textContent: made.code })),
    element('p', {}, element('label', {}, 'The page at ', address)),
    element('p', {}, 'Link: ', anchor), note, qr, element('p', {}, watchButton), watchPart);
  showLink();
  roomPart.hidden = false;
  say('Waiting for the other player to join\u2026 The game here starts again when they do.');
}

function qrCanvas(text) {
  const { data, size } = encode(text, { ecc: 'M', border: 2 });
  const scale = 4;
  const canvas = element('canvas', { id: 'online-qr', width: size * scale, height: size * scale });
  canvas.setAttribute('aria-label', 'QR code of the link');
  const context = canvas.getContext('2d');
  context.fillStyle = '#fff';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.fillStyle = '#000';
  data.forEach((row, y) => row.forEach((dark, x) => {
    if (dark) context.fillRect(x * scale, y * scale, scale, scale);
  }));
  return canvas;
}

async function join(typed, linkRelay) {
  if (phase !== 'idle' && phase !== 'ended') return;
  showDialog();
  const made = page.room(2, typed);
  if (made.error) {
    say(made.error);
    // The code is typed again where it was: Enter says the same until it is a code.
    codeField.value = typed;
    codeField.focus();
    codeField.select();
    return;
  }
  const relay = linkRelay === null ? page.relay() : linkRelay;
  if (linkRelay !== null && linkRelay !== page.relay()) {
    // A link may name any relay: the player sees which before it is used.
    roomPart.replaceChildren(element('p', {}, 'This link joins room ' + made.code + ' through the relay ',
      element('strong', { textContent: linkRelay }), ', not the one in your settings (' + page.relay() + ').'));
    const go = element('button', { type: 'button', id: 'online-join-relay', textContent: 'Join through it' });
    roomPart.append(go);
    roomPart.hidden = false;
    say('');
    go.focus();
    await new Promise((resolve) => go.addEventListener('click', resolve, { once: true }));
    if (dialog.hidden) return;
    roomPart.hidden = true;
  }
  role = 2;
  if (!(await connect(relay, made))) return;
  say('Joining room ' + made.code + '\u2026');
}

// Watch a match by its watch code (or its room's code), through the link's relay or the page's own.
async function watch(typed, linkRelay) {
  if (phase !== 'idle' && phase !== 'ended') return;
  showDialog();
  const made = page.room(0, typed);
  if (made.error) {
    say(made.error);
    return;
  }
  role = 0;
  if (!(await connect(linkRelay === null ? page.relay() : linkRelay, made))) return;
  room = made;
  say('Waiting for the match of watch code ' + made.code + '\u2026');
}

function showStatus(extra) {
  status.hidden = false;
  status.textContent = 'Online: player ' + role + ', room ' + room.code + ', input delay ' + Math.round(delayMs) + ' ms' +
    (extra ? ' \u2014 ' + extra : '');
}

// ---- From the page -------------------------------------------------------------

export function attach(given) {
  page = given;
}

export const open = showDialog;

export { join, watch };

// A match watched: it plays (true), or no more of it comes (why).
export function watching(news) {
  if (news === true) {
    phase = 'playing';
    if (dialog !== null) dialog.hidden = true;
    status.hidden = false;
    status.textContent = 'Watching live, watch code ' + room.code;
    document.getElementById('screen').focus();
    return;
  }
  phase = 'ended';
  page.notice(news);
  setTimeout(() => page.notice(''), 6000);
  status.textContent = 'Watching: ' + news;
  disconnect();
}

// A join or watch link's fragment: #join=CODE or #watch=CODE, with &relay=URL when the host's relay is not the
// page's own (one that is no code is said so, as a typed one).
export function joinLink(hash) {
  const link = /^#(join|watch)=([^&]*)(?:&relay=([^&]*))?/.exec(hash);
  let linkRelay = null;
  try {
    if (link[3] !== undefined) linkRelay = decodeURIComponent(link[3]);
  } catch (error) {
    linkRelay = link[3];
  }
  return (link[1] === 'watch' ? watch : join)(link[2], linkRelay);
}

export const link = () => linkUp;
export const reconnects = () => reconnectCount;
// The seal of the room's messages is the program's; these are its primitives (SHA-512, secretbox and X25519),
// each on the program's memory (heap) at the places it gives.
const slice = (heap, at, size) => heap.slice(at, at + size);
export const seal = {
  hash: (heap, bytes, size, digest) => heap.set(nacl.hash(slice(heap, bytes, size)), digest),
  box: (heap, message, size, nonce, key, box) =>
    heap.set(nacl.secretbox(slice(heap, message, size), slice(heap, nonce, 24), slice(heap, key, 32)), box),
  open: (heap, box, size, nonce, key, message) => {
    const opened = nacl.secretbox.open(slice(heap, box, size), slice(heap, nonce, 24), slice(heap, key, 32));
    if (!opened) return 0;
    heap.set(opened, message);
    return 1;
  },
  publicKey: (heap, secret, key) => heap.set(nacl.scalarMult.base(slice(heap, secret, 32)), key),
  // As libsodium's crypto_box_beforenm: a public key of a small order shares nothing (its product is zero).
  shared: (heap, theirs, mine, key) => {
    const other = slice(heap, theirs, 32);
    const own = slice(heap, mine, 32);
    if (nacl.scalarMult(own, other).every((byte) => byte === 0)) return 0;
    heap.set(nacl.box.before(other, own), key);
    return 1;
  },
};

export function publish(message) {
  if (connection !== null && !connection.isClosed()) connection.publish(message.subject, message.bytes);
}

// The session was refused at its start (another version, a full room).
export function refused(text) {
  disconnect();
  phase = 'idle';
  if (dialog === null) build();
  dialog.hidden = false;
  roomPart.hidden = true;
  say(text);
  hostButton.disabled = joinButton.disabled = codeField.disabled = false;
}

// ---- Away ------------------------------------------------------------------

// The page pauses when it is hidden or loses its focus, and online the
// friend's game holds with it: so that pause (not one the player made) ends
// by itself when the page is back, or after a minute.
const longestAwayMs = 60_000;
let awayTimer = null;
const paused = () => document.body.dataset.paused === 'true';
function away() {
  if (phase !== 'playing' || awayTimer !== null || paused()) return;
  awayTimer = setTimeout(back, longestAwayMs);
}
function back() {
  if (awayTimer === null) return;
  clearTimeout(awayTimer);
  awayTimer = null;
  if (phase === 'playing' && paused()) page.resume();
}
addEventListener('blur', away);
addEventListener('focus', back);
document.addEventListener('visibilitychange', () => (document.visibilityState === 'hidden' ? away() : back()));

export function playing(side) {
  phase = 'playing';
  role = side;
  if (dialog !== null) dialog.hidden = true;
  showStatus('');
  document.getElementById('screen').focus();
}

export function delay(ms) {
  delayMs = ms;
  if (phase === 'playing') showStatus('');
}

// The session ended: the player is told once, and the game here goes on alone.
export function ended(text) {
  phase = 'ended';
  page.notice(text);
  setTimeout(() => page.notice(''), 6000);
  showStatus(text);
  disconnect();
}

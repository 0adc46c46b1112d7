// The player's own keys, chosen in the page's Help: a button for each
// player's move and for the pause, the key pressed next taken as the new one
// by the program's own rule (page_settings.cpp), and the note of what changed.
// Put after page.js, whose key handler hands it the key while it asks.
Module['qxOwnKeys'] = (function () {
  'use strict';
  const byId = (id) => document.getElementById(id);
  const help = byId('help');
  const settings = Module['qxSettings'];
  const kinds = Module['qxPageEvents'].kinds;

  // The words of the arrow keys in the settings, and how a key is shown.
  const arrowWords = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down' };
  const arrowSigns = { left: '\u2190', right: '\u2192', up: '\u2191', down: '\u2193' };
  const moveNames = ['left', 'right', 'up', 'down'];
  const ownKeyButtons = Array.from(help.querySelectorAll('button.own-key'));
  const ownKeysNote = byId('own-keys-note');
  let ownKeyAsked = null;  // the button whose new key is awaited
  const keyWords = (player) => settings.get('keys_player' + player).split(' ');
  // The words read by the program's own rule: { read, text } (the words as kept, or what is wrong).
  function readOwnKeys(words) {
    stringToUTF8(words, Module['_qx_own_keys_buffer'](), 64);
    const read = Module['_qx_own_keys_read']() === 1;
    return { read: read, text: UTF8ToString(Module['_qx_own_keys_buffer']()) };
  }
  const pauseButton = byId('own-pause');
  function showOwnKeys() {
    const pauseWord = settings.get('key_pause');
    pauseButton.textContent = pauseWord === 'pause' ? 'Pause' : pauseWord.toUpperCase();
    pauseButton.setAttribute('aria-label', 'Pause key: ' + pauseButton.textContent);
    for (const button of ownKeyButtons) {
      const player = button.dataset.player;
      const word = keyWords(player)[Number(button.dataset.move)];
      const shown = arrowSigns[word] || word.toUpperCase();
      button.textContent = shown;
      button.setAttribute('aria-label', 'Player ' + player + ' ' + moveNames[Number(button.dataset.move)] + ': ' + shown);
    }
  }
  function setOwnKeys(player, words) {
    settings.set('keys_player' + player, words);
    showOwnKeys();
    Module['qxPage'].send(kinds.choicesChanged, -1, 0);
  }
  function takeOwnKey(event) {
    const button = ownKeyAsked;
    ownKeyAsked = null;
    showOwnKeys();
    if (button === pauseButton && event.key !== 'Escape') {
      const pauseWord = event.key === 'Pause' ? 'pause' : Array.from(event.key).length === 1 && event.key !== ' ' ? event.key.toLowerCase() : '';
      if (pauseWord !== '') {
        settings.set('key_pause', pauseWord);
        Module['qxPage'].send(kinds.choicesChanged, -1, 0);
      }
      showOwnKeys();
      ownKeysNote.textContent = pauseWord === '' ? 'That key cannot pause; choose a character or Pause.' :
        'Pause in play is now ' + pauseButton.textContent + '.';
      button.focus();
      return;
    }
    if (event.key === 'Escape') {
      ownKeysNote.textContent = 'The key stays as it was.';
      button.focus();
      return;
    }
    const word = arrowWords[event.key] || (Array.from(event.key).length === 1 && event.key !== ' ' ? event.key : '');
    const player = button.dataset.player;
    const move = moveNames[Number(button.dataset.move)];
    if (word === '') {
      ownKeysNote.textContent = 'Player ' + player + ' ' + move + ': that key cannot steer; choose a character or an arrow key.';
    } else {
      const words = keyWords(player);
      words[Number(button.dataset.move)] = word;
      const result = readOwnKeys(words.join(' '));
      if (result.read) {
        setOwnKeys(player, result.text);
        ownKeysNote.textContent = 'Player ' + player + ' ' + move + ' is now ' + button.textContent + '.';
      } else {
        ownKeysNote.textContent = 'Player ' + player + ' ' + move + ' stays as it was: ' + result.text + '.';
      }
    }
    button.focus();
  }
  pauseButton.addEventListener('click', function () {
    ownKeyAsked = pauseButton;
    pauseButton.textContent = 'press a key';
    ownKeysNote.textContent = 'Press the key that pauses in play (Esc keeps it).';
  });
  for (const button of ownKeyButtons) {
    button.addEventListener('click', function () {
      ownKeyAsked = button;
      button.textContent = 'press a key';
      ownKeysNote.textContent = 'Press the new key for player ' + button.dataset.player + ' ' +
        moveNames[Number(button.dataset.move)] + ' (Esc keeps it).';
    });
  }
  byId('own-keys-reset').addEventListener('click', function () {
    settings.set('key_pause', settings.spec('key_pause').default);
    for (const player of ['1', '2']) setOwnKeys(player, settings.spec('keys_player' + player).default);
    ownKeysNote.textContent = "The game's keys steer again.";
  });

  return {
    // Whether a button awaits its new key, and the key pressed then.
    asking: function () { return ownKeyAsked !== null; },
    take: takeOwnKey,
    // The keys as kept, on the buttons.
    show: showOwnKeys,
  };
})();

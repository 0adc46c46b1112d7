// The page's online play, the part every visit loads (Module.qxOnline, put
// after page_replays.js): the "Play online" button, a join link, the relay
// setting, and the way between the program and the relay client. The relay
// client, the dialog and the QR code are a module of their own (online.js),
// fetched only when a player asks for it.
Module['qxOnline'] = (function () {
  'use strict';
  const byId = (id) => document.getElementById(id);
  const relayKey = 'quorvix.relay';
  // What ./relay.sh starts: its WebSocket listener on the machine that serves the page.
  const defaultRelay = 'ws://' + (location.hostname || '127.0.0.1') + ':4223';
  // What came on the match's room (lane 0) and on its watchers' room (lane 1), each taken by its own part
  // of the program.
  const received = [[], []];
  // What waits for the program is bounded (it takes everything at every poll, some 60 messages a second
  // from the other side); and once its session has ended, nothing more is kept.
  const mostWaiting = 2048;
  const reading = [true, true];
  let module = null;
  let loadedModule = null;
  let note = null;

  function relay() {
    try {
      return localStorage.getItem(relayKey) || defaultRelay;
    } catch (error) {
      return defaultRelay;
    }
  }
  function setRelay(url) {
    try {
      if (url === '' || url === defaultRelay) localStorage.removeItem(relayKey);
      else localStorage.setItem(relayKey, url);
    } catch (error) {
      // Not kept; the page goes on with it.
    }
  }

  // What the module is given of the page and the program.
  const page = {
    relay: relay,
    defaultRelay: defaultRelay,
    // A room: the host's new one (role 1), the typed code's (role 2) or the match of the typed watch code
    // (role 0, a watcher): { code, reads } or { error }.
    room: function (role, typed) {
      stringToUTF8(typed || '', Module['_qx_online_code_buffer'](), 64);
      return JSON.parse(UTF8ToString(Module['_qx_online_room'](role)));
    },
    begin: function () {
      for (let lane = 0; lane < 2; ++lane) {
        received[lane].length = 0;
        reading[lane] = true;
      }
      Module['_qx_online_begin']();
      Module['qxPage'].wake();
    },
    cancel: () => Module['_qx_online_cancel'](),
    // Ends a pause, as a tap on the paused page does.
    resume: () => Module['qxPage'].send(Module['qxPageEvents'].kinds.resumeNow, -1, 0),
    received: function (subject, bytes, lane) {
      const queue = received[lane];
      if (!reading[lane] || queue.length >= mostWaiting) return;
      queue.push({ subject: subject, bytes: bytes });
      Module['qxPage'].wake();
    },
    // A notice over the canvas ('' for none).
    notice: function (text) {
      if (note === null) {
        note = document.createElement('div');
        note.className = 'over';
        note.id = 'online-note';
        note.setAttribute('role', 'status');
        byId('frame').appendChild(note);
      }
      note.textContent = text;
      note.style.display = text ? 'flex' : 'none';
    },
  };

  function load() {
    if (module === null) {
      module = import('./online.js').then(function (loaded) {
        loaded.attach(page);
        loadedModule = loaded;
        return loaded;
      });
      module.catch(function () {
        module = null;
        page.notice('The online play could not load: check the connection and try again.');
        setTimeout(() => page.notice(''), 5000);
      });
    }
    return module;
  }
  const withModule = (work) => load().then(work, function () {});

  // Only while the program runs: before, it cannot make a room; after its end, none would start.
  byId('online-open').addEventListener('click', function () {
    if (document.body.dataset.state === 'running') withModule((loaded) => loaded.open());
  });
  const relayField = byId('set-relay');
  relayField.placeholder = defaultRelay;
  relayField.value = relay() === defaultRelay ? '' : relay();
  relayField.addEventListener('change', () => setRelay(relayField.value.trim()));

  // A join or watch link (#join=CODE, #watch=CODE: the online module reads it): at the page's start, or
  // pasted into the page while it runs.
  function takeLink() {
    const hash = location.hash;
    if (!/^#(join|watch)=/.test(hash)) return;
    history.replaceState(null, '', location.pathname);
    const go = () => withModule((loaded) => loaded.joinLink(hash));
    // Before the program runs, once it does (after its end, never: no room would start).
    if (document.body.dataset.state === 'running') go();
    else Module['postRun'] = (Module['postRun'] || []).concat(go);
  }
  takeLink();
  addEventListener('hashchange', takeLink);

  // The module's answer to the program, at once when it is loaded.
  function call(name, value) {
    if (loadedModule !== null) return loadedModule[name](value);
    withModule((loaded) => loaded[name](value));
  }
  return {
    // From the program (page_online.cpp, web_host.cpp).
    publish: (subject, bytes) => call('publish', { subject: subject, bytes: bytes }),
    next: (lane) => received[lane][0],
    // The seal's primitives (tweetnacl), asked only once the module has made a room.
    seal: () => loadedModule.seal,
    take: (lane) => received[lane].shift(),
    link: () => loadedModule === null || loadedModule.link(),
    reconnects: () => (loadedModule === null ? 0 : loadedModule.reconnects()),
    stop: function (lane) {
      reading[lane] = false;
      received[lane].length = 0;
    },
    refused: (text) => call('refused', text),
    // While an online session plays, the page marks it (data-online): a new version waits for its end.
    playing: function (role) {
      document.body.dataset.online = 'playing';
      return call('playing', role);
    },
    hold: (text) => page.notice(text),
    ended: function (text) {
      delete document.body.dataset.online;
      return call('ended', text);
    },
    delay: (ms) => call('delay', ms),
    // A match watched live: it plays (true) or no more of it comes (its words).
    watching: function (news) {
      if (news === true) Module['qxReplays'].watchLive();
      return call('watching', news);
    },
  };
})();

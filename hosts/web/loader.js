// Loads the page's game: checks that it can run here, fetches its files with
// progress, then starts quorvix.js. A failure says what failed and what to do,
// and offers to try again. A new version found by the service worker is
// offered to the player, who restarts into it when they like.
var Module = {};
(function () {
  'use strict';
  const note = document.getElementById('note');
  const progress = document.getElementById('progress');
  const parts = ['quorvix.wasm', 'quorvix.data'];

  const retry = document.getElementById('retry');
  let failed = false;
  function fail(text, again) {
    failed = true;
    document.body.dataset.state = 'failed';
    note.textContent = text;
    progress.hidden = true;
    retry.hidden = !again;
  }
  // Trying again starts from the server's files: what this browser kept of the page goes first.
  retry.addEventListener('click', function () {
    retry.disabled = true;
    const kept = typeof caches === 'object' ? caches.keys().then((names) =>
      Promise.all(names.filter((name) => name.startsWith('quorvix-')).map((name) => caches.delete(name)))) : Promise.resolve();
    const worker = 'serviceWorker' in navigator ? navigator.serviceWorker.getRegistrations().then((registrations) =>
      Promise.all(registrations.map((registration) => registration.unregister()))) : Promise.resolve();
    Promise.all([kept, worker]).catch(function () {}).then(function () { location.reload(); });
  });
  const serveIt = 'Serve the folder with a web server and open it from there, for example with ./web.sh ' +
    '(then http://localhost:8000/).';
  if (location.protocol === 'file:') {
    fail('The game cannot start from a file on this computer: browsers do not let a page opened from file:// ' +
      'load its other files. ' + serveIt);
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run the game: it needs WebAssembly, which this browser lacks or has turned off. ' +
      'Open the page in a current browser, or turn WebAssembly on.');
    return;
  }
  // The worker (offline play) starts once the page has its files.
  function registerWorker() {
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').then(watchForNewVersion, function () {});
    }
  }

  // A new version is offered, never during an online session; looked for each minute.
  const updateCheckMs = 60000;
  function watchForNewVersion(registration) {
    setInterval(function () { registration.update().catch(function () {}); }, updateCheckMs);
    if (!navigator.serviceWorker.controller) return;
    const body = document.body;
    const note = document.getElementById('update-note');
    let declined = false;
    function offer() {
      note.hidden = declined || !registration.waiting || body.dataset.online === 'playing';
    }
    new MutationObserver(offer).observe(body, { attributes: true, attributeFilter: ['data-online'] });
    document.getElementById('update-later').addEventListener('click', function () {
      declined = true;
      offer();
    });
    document.getElementById('update-restart').addEventListener('click', function () {
      const worker = registration.waiting;
      if (!worker || body.dataset.online === 'playing') return;
      navigator.serviceWorker.addEventListener('controllerchange', function () { location.reload(); });
      worker.postMessage('take-over');
    });
    registration.addEventListener('updatefound', function () {
      const worker = registration.installing;
      declined = false;
      worker.addEventListener('statechange', function () {
        if (worker.state === 'installed') offer();
      });
    });
    offer();
  }

  const missing = (name, why) => 'The game could not be downloaded: ' + why + ' (' + name + '). ' +
    'Try again; if it keeps failing, the site may be being updated, so try again later.';
  const noAnswer = () => 'The game could not be downloaded: the server did not answer. Check the connection ' +
    'and try again.';

  const loaded = new Map();
  const sizes = new Map();
  function showProgress() {
    if (failed) return;
    let done = 0;
    let total = 0;
    for (const name of parts) {
      done += loaded.get(name) || 0;
      total += Math.max(sizes.get(name) || 0, loaded.get(name) || 0);
    }
    const share = total > 0 ? done / total : 0;
    progress.value = share;
    note.textContent = 'Loading\u2026 ' + Math.round(share * 100) + ' %';
  }

  async function fetchPart(name) {
    let response;
    try {
      response = await fetch(name);
    } catch (error) {
      throw new Error(noAnswer());
    }
    if (!response.ok) {
      const status = response.status === 404 ? 'a file of it is missing on the server' :
        'the server answered ' + response.status + ' ' + response.statusText;
      throw new Error(missing(name, status));
    }
    sizes.set(name, Number(response.headers.get('Content-Length')) || 0);
    const chunks = [];
    let size = 0;
    try {
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        size += value.length;
        loaded.set(name, size);
        showProgress();
      }
    } catch (error) {
      throw new Error(noAnswer());
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes.buffer;
  }

  Promise.all(parts.map(fetchPart)).then(function (buffers) {
    if (failed) return;
    Module.wasmBinary = buffers[0];
    Module.getPreloadedPackage = function () { return buffers[1]; };
    note.textContent = 'Starting\u2026';
    const script = document.createElement('script');
    script.src = 'quorvix.js';
    script.onload = registerWorker;
    script.onerror = function () { fail(missing('quorvix.js', 'the server did not send a file of it'), true); };
    document.body.appendChild(script);
  }, function (error) {
    fail(error.message, true);
  });
})();

// Loads the page's game: checks that it can run here, fetches its files with
// progress, then starts quorvix.js. A failure says what failed and what to do.
var Module = {};
(function () {
  'use strict';
  const note = document.getElementById('note');
  const progress = document.getElementById('progress');
  const parts = ['quorvix.wasm', 'quorvix.data'];

  let failed = false;
  function fail(text) {
    failed = true;
    document.body.dataset.state = 'failed';
    note.textContent = text;
    progress.hidden = true;
  }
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
  // The page installs as an app and plays offline after the first visit.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(function () {});

  const missing = (name, why) => 'The game could not load ' + name + ': ' + why + '. The page needs all of its ' +
    'files in one folder (index.html, loader.js, quorvix.js, quorvix.wasm, quorvix.data); build it again with ./web.sh, ' +
    'or copy the whole folder to the server.';
  const noAnswer = (name) => 'The game could not load ' + name + ': the server did not answer. Check the connection ' +
    'and reload the page.';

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
      throw new Error(noAnswer(name));
    }
    if (!response.ok) {
      const status = response.status === 404 ? 'it is missing on the server (404 Not Found)' :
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
      throw new Error(noAnswer(name));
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
    script.onerror = function () { fail(missing('quorvix.js', 'the server did not send it')); };
    document.body.appendChild(script);
  }, function (error) {
    fail(error.message);
  });
})();

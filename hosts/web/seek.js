// The replay's seek bar, a module of its own that the page loads once a replay
// has been read through (page_replays.js): at the picture's foot, the replay's
// length with a mark at each serve, the moment shown now, and a knob to drag
// to any moment; Shift+, and Shift+. go to the serve before and the one after.
const style = `
#replay-seek { position: absolute; left: 3%; right: 3%; bottom: 2%; height: 22px; cursor: pointer; touch-action: none;
  opacity: 0.85; z-index: 5; }
#replay-seek .track { position: absolute; left: 0; right: 0; top: 9px; height: 4px; background: #555; }
#replay-seek .done { position: absolute; left: 0; top: 9px; height: 4px; background: #fff; }
#replay-seek .mark { position: absolute; top: 5px; width: 2px; height: 12px; margin-left: -1px; background: #ffd54a; }
#replay-seek .knob { position: absolute; top: 3px; width: 16px; height: 16px; margin-left: -8px; border-radius: 50%;
  background: #fff; box-shadow: 0 0 0 2px #000; }
#replay-seek:focus-visible { outline: 2px solid #ffd54a; }
`;

// lengthMs: the replay's length; serves: the serves' times (ms, in order);
// seek(ms): the program goes there. Returns the bar's own controls.
export function seekBar(place, lengthMs, serves, seek) {
  if (!document.getElementById('replay-seek-style')) {
    const sheet = document.createElement('style');
    sheet.id = 'replay-seek-style';
    sheet.textContent = style;
    document.head.append(sheet);
  }
  const bar = document.createElement('div');
  bar.id = 'replay-seek';
  bar.tabIndex = 0;
  bar.setAttribute('role', 'slider');
  bar.setAttribute('aria-label', 'The replay\u2019s moment (Shift+, and Shift+. go to the serve before and after)');
  bar.setAttribute('aria-valuemin', '0');
  bar.setAttribute('aria-valuemax', String(Math.round(lengthMs / 1000)));
  const part = (name) => {
    const made = document.createElement('div');
    made.className = name;
    bar.append(made);
    return made;
  };
  part('track');
  const done = part('done');
  const share = (ms) => Math.min(Math.max(ms / Math.max(lengthMs, 1), 0), 1) * 100 + '%';
  for (const ms of serves) part('mark').style.left = share(ms);
  const knob = part('knob');
  place.append(bar);

  let nowMs = 0;
  let dragging = false;
  const clock = (ms) => {
    const seconds = Math.floor(ms / 1000);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  };
  function show(ms) {
    done.style.width = share(ms);
    knob.style.left = share(ms);
    bar.setAttribute('aria-valuenow', String(Math.round(ms / 1000)));
    bar.setAttribute('aria-valuetext', clock(ms) + ' of ' + clock(lengthMs));
  }
  const atPointer = (event) => {
    const box = bar.getBoundingClientRect();
    return Math.round(Math.min(Math.max((event.clientX - box.left) / box.width, 0), 1) * lengthMs);
  };
  bar.addEventListener('pointerdown', function (event) {
    dragging = true;
    bar.setPointerCapture(event.pointerId);
    show(atPointer(event));
  });
  bar.addEventListener('pointermove', function (event) {
    if (dragging) show(atPointer(event));
  });
  bar.addEventListener('pointerup', function (event) {
    // A tap on the bar is no tap on the paused page, which would end the pause.
    event.stopPropagation();
    if (!dragging) return;
    dragging = false;
    seek(atPointer(event));
  });
  bar.addEventListener('pointercancel', function () {
    dragging = false;
    show(nowMs);
  });
  show(0);

  // A serve pressed for within this much of one goes to the one before it.
  const leewayMs = 1500;
  return {
    // The moment the program shows now.
    at: function (ms) {
      nowMs = ms;
      if (!dragging) show(ms);
    },
    // The serve after (direction 1) or before (-1) the moment shown, if there is one.
    toServe: function (direction) {
      const target = direction > 0 ? serves.find((ms) => ms > nowMs)
        : serves.filter((ms) => ms < nowMs - leewayMs).pop();
      if (target !== undefined) seek(target);
    },
    remove: () => bar.remove(),
  };
}

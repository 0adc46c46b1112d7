// The page's settings: the rows of the platform's table (platform/services/settings_table.h) that the
// page keeps, with their defaults and values, kept in the browser under the table's names and
// spelled as a settings file spells them; and the platform's curve of the tones' level. Both
// come from the program (page_settings.cpp) once it runs: load().
Module['qxSettings'] = (function () {
  'use strict';
  const storageKey = 'quorvix.settings';
  const values = {};
  let table = [];
  let gains = [];  // the tones' amplitude for each volume

  const spec = (name) => table.find((row) => row.name === name);
  function allowed(row, value) {
    if (typeof value !== 'string') return false;
    if (row.kind === 'on-off') return value === 'on' || value === 'off';
    if (row.kind === 'whole') {
      return /^(0|[1-9][0-9]*)$/.test(value) && Number(value) >= row.lowest && Number(value) <= row.highest;
    }
    if (row.kind === 'choice') return row.words.indexOf(value) >= 0;
    return true;
  }
  // What the page kept before it used the table's names: the sound the other
  // way round, and a volume on a straight line (the same amplitude now).
  function fromOldNames(kept) {
    const names = {};
    if (typeof kept.sound === 'boolean') names.mute = kept.sound ? 'off' : 'on';
    if (typeof kept.volume === 'number') {
      names.volume = String(Math.round(100 * Math.sqrt(Math.min(Math.max(kept.volume, 0), 100) / 100)));
    }
    if (typeof kept.repeat === 'string') names.key_repeat = kept.repeat;
    if (typeof kept.pauseHidden === 'boolean') names.pause_when_inactive = kept.pauseHidden ? 'on' : 'off';
    if (typeof kept.controls === 'string') names.on_screen_controls = kept.controls;
    return names;
  }
  function keep() {
    try {
      localStorage.setItem(storageKey, JSON.stringify(values));
    } catch (error) {
      // Not kept; the page goes on with them.
    }
  }

  return {
    load: function () {
      table = JSON.parse(UTF8ToString(Module['_qx_settings_table']()));
      gains = [];
      for (let volume = 0; volume <= spec('volume').highest; ++volume) gains.push(Module['_qx_volume_gain'](volume));
      let kept = {};
      try {
        kept = JSON.parse(localStorage.getItem(storageKey) || '{}') || {};
      } catch (error) {
        // No storage (a private window, or storage turned off): the defaults.
      }
      // (The old page kept every setting at once, sound among them.)
      const old = typeof kept.sound === 'boolean' ? fromOldNames(kept) : null;
      for (const row of table) {
        const value = old === null ? kept[row.name] : old[row.name];
        values[row.name] = allowed(row, value) ? value : row.default;
      }
      if (old !== null) keep();
    },
    // A setting's value; undefined until load().
    get: (name) => values[name],
    // Sets and keeps a value the page's controls offer; nothing before load().
    set: function (name, value) {
      if (table.length === 0 || !allowed(spec(name), value)) return;
      values[name] = value;
      keep();
    },
    // A setting's row of the table.
    spec: spec,
    // The place of a choice's value among its words, as the host numbers them.
    wordNumber: (name) => spec(name).words.indexOf(values[name]),
    // The tones' amplitude, from 0 to 1, for the volume set.
    gain: () => gains[Number(values.volume)] || 0,
  };
})();

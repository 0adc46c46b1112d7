// The page's input events for its host: their kinds and sources, defined once.
// The build writes page_events.js from this file for page.js
// (page_events.cmake reads each enum below, one "name = number," a line).
#pragma once

namespace qx::web {

// What happened on the page, with a source and a value.
enum EventKind {
  noEvent = 0,          // none is queued
  keyDown = 1,          // source, page key
  keyUp = 2,            // source, page key
  padDown = 3,          // source, direction: left, right, up, down
  padUp = 4,            // source, direction
  releaseAll = 5,       // source, or -1 for every source
  pauseNow = 6,         // the page is hidden or lost focus, or the Pause key or button
  resumeNow = 7,        // a tap on the paused page: ends the pause, and is dropped
  repeatRate = 8,       // the held-key setting: a KeyRepeatRate
  replayControl = 9,    // a replay's key or on-screen control: a ReplayControl
  padButton = 10,       // source, a controller's button pressed (the standard mapping's number)
  choicesChanged = 11,  // own keys, the palette or soft flashes changed in the page's settings
  replaySeek = 12,      // the replay's seek bar: to this program time, in milliseconds
};

// What a replay's keys and on-screen controls ask for.
enum ReplayControl {
  replayPause = 1,     // Space: pause, or go on
  replayFaster = 2,    // +: twice as fast, up to 16x
  replaySlower = 3,    // -: half as fast, down to 1/4x
  replayStep = 4,      // .: one frame, when paused
  replayBack = 5,      // Left: 10 s back
  replayForward = 6,   // Right: 10 s on
  replayStart = 7,     // Home: to the start
  replayTakeOver = 8,  // Enter: the recorded keys stop, the player's go on
};

// Where the page's keystrokes come from: the key feed's sources (the pads and
// controllers are their player's).
enum class InputSource {
  keyboard = 0,
  screenKeys = 1,
  touchPad1 = 2,
  touchPad2 = 3,
  gamepad1 = 4,
  gamepad2 = 5,
};
inline constexpr int inputSources = 6;

}  // namespace qx::web

// The program from start to end: start-up, the one dispatcher that enters the flow points, and the end.
#include "program/program.h"

#include <cstdio>
#include <exception>
#include <string>

#include "core/flow.h"
#include "core/game.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "program/flow_points.h"
#include "program/replay.h"
#include "program/run_snapshots.h"

namespace qx {

namespace {

// An exception nothing else caught is a fault of the program itself: it ends
// in order, with one line on stderr, and the host shows it as it shows an
// error stop. describe names the fault; building its text may fail in turn
// (no memory left), and then the line says less.
template <typename Describe>
int endWithInternalError(Platform& platform, Describe describe) {
  std::string line = "quorvix: internal error";
  try {
    line += ": " + describe();
  } catch (...) {
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  try {
    platform.host().programEnds(internalErrorStatus, line);
  } catch (const ProgramEnd& end) {
    return end.status;  // the host's own end, such as a file it could not write
  } catch (...) {
  }
  return internalErrorStatus;
}

// Where the run was at a snapshot's flow point, the event keys armed as start-up arms them; the flow point to enter.
FlowPoint goOnFrom(Game& game, const RunSnapshot& snapshot) {
  armEventKeys(game);
  game.state = snapshot.state;
  game.sprites = snapshot.sprites;
  game.titleBuffer = snapshot.titleBuffer;
  game.platform.restoreState(snapshot.machine);
  return snapshot.next;
}

[[noreturn]] void enter(Game& game, FlowPoint point) {
  switch (point) {
    case FlowPoint::startGame: startGame(game);
    case FlowPoint::setUpPlayScreen: setUpPlayScreen(game);
    case FlowPoint::startRally: startRally(game);
    case FlowPoint::resetToMenu: resetToMenu(game);
  }
  startGame(game);
}

}  // namespace

int runProgram(Platform& platform, const std::function<void(Game&)>& onGameCreated, ReplayWatch* watch,
               RunSnapshots* snapshots, const RunSnapshot* resume) {
  try {
    Game game(platform);
    if (onGameCreated) onGameCreated(game);
    // The watch sees the game as it ends, before it is gone.
    const auto ended = [&](int status) {
      if (watch == nullptr) return;
      platform.setTimelineWatcher(nullptr);
      watch->programEnded(status);
    };
    bool started = false;
    FlowPoint next = FlowPoint::startGame;
    if (resume != nullptr) {
      next = goOnFrom(game, *resume);
      started = true;
    }
    if (watch != nullptr) {
      watch->programStarts(game);
      if (resume != nullptr) watch->programResumes(resume->atUs);
      platform.setTimelineWatcher(watch);
    }
    try {
      for (;;) {
        try {
          if (!started) {
            started = true;
            startUp(game);
          }
          if (snapshots != nullptr) snapshots->offer(game, next);
          enter(game, next);
        } catch (const EnterFlowPoint& restart) {
          next = restart.target;
        }
      }
    } catch (const ProgramEnd& end) {
      ended(end.status);
      throw;
    } catch (...) {
      ended(internalErrorStatus);
      throw;
    }
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const FileError& error) {
    return endWithInternalError(platform, [&error] {
      return "file error " + std::to_string(error.number) + " (" + fileErrorMessage(error.number) + ")";
    });
  } catch (const std::exception& error) {
    return endWithInternalError(platform, [&error] { return std::string(error.what()); });
  } catch (...) {
    return endWithInternalError(platform, [] { return std::string("an exception of unknown type"); });
  }
}

}  // namespace qx

// The farm executable's entry: start-up from a command line, and the desktop's
// and headless loops. The web shell starts through startRun and drives the
// run itself, one browser frame at a time.
#pragma once
#include <memory>

#include "app/app.h"

namespace farm {

// Start-up from a command line; `windowed` makes the frontend's presenter
// (may be null in builds without a window). Returns the exit code when the
// run ends before it starts, else -1 with the run in `run`.
int startRun(int argc, char** argv, PresenterFactory windowed, std::unique_ptr<GameSession>& run);

// The whole program with the desktop's loops: start-up, play, finish.
int runMain(int argc, char** argv, PresenterFactory windowed);

}  // namespace farm

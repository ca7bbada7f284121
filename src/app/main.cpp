// The desktop shell: a window (or headless with --headless, --scenario,
// --autoplay or --until) whose loop runs the game's frames and rests between
// them at the fixed frame rate.
#include "app/autoplay.h"
#include "app/runner.h"
#include "frontend/window.h"

int main(int argc, char** argv) {
  farm::setAutoplayDriver(&farm::playAllLevels);
  return farm::runMain(argc, argv, &farm::makeWindowPresenter);
}

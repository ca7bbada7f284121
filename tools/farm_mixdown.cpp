// farm_mixdown: plays a run of the game (a scenario, --autoplay, or free
// play with --until) without a sound device, renders its sound
// through the game's own mixer and prints the loudness of each stretch.
//
//   farm_mixdown [--wav FILE] [--check] FARM-OPTIONS...
//
// --wav writes the render as a 16-bit stereo WAV; --check exits 1 when a
// figure misses its target (the lines say which). Everything else goes to
// the game's own command line, as `farm --window` would take it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/runner.h"
#include "app/autoplay.h"
#include "frontend/mixdown.h"

namespace {
farm::MixReport gReport;
std::string gWav;
std::unique_ptr<farm::Presenter> makePresenter() { return farm::makeMixdownPresenter(&gReport, gWav); }
}  // namespace

int main(int argc, char** argv) {
  farm::setAutoplayDriver(&farm::playAllLevels);
  bool check = false;
  std::vector<char*> args{argv[0]};
  bool sawWindowOrScenario = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--wav") && i + 1 < argc) {
      gWav = argv[++i];
    } else if (!std::strcmp(argv[i], "--check")) {
      check = true;
    } else {
      if (!std::strcmp(argv[i], "--window")) sawWindowOrScenario = true;
      args.push_back(argv[i]);
    }
  }
  // The render stands where the window would: a scripted run takes --window.
  static char window[] = "--window";
  bool scripted = false;
  for (char* a : args) scripted |= !std::strcmp(a, "--scenario") || !std::strcmp(a, "--autoplay");
  if (scripted && !sawWindowOrScenario) args.push_back(window);
  args.push_back(nullptr);
  const int code = farm::runMain(static_cast<int>(args.size()) - 1, args.data(), &makePresenter);
  std::fputs(farm::formatMixReport(gReport).c_str(), stdout);
  if (code != 0) return code;
  if (!check) return 0;
  const std::vector<std::string> failures = farm::mixTargetFailures(gReport);
  for (const std::string& f : failures) std::printf("MISSED: %s\n", f.c_str());
  return failures.empty() ? 0 : 1;
}

// farm --autoplay. Level 0 is reached through the splash and the menu by its
// solution's own opening lines (garage, mode, level selection); every later
// level by the complete panel's Next, as a player goes on. Each level's time
// is simulated time from its scene load to its complete panel.
#include "app/autoplay.h"

#include <cstdio>
#include <filesystem>

#include "app/scenario_runner.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"

namespace farm {

namespace {

constexpr int kExitDone = 0, kExitFailed = 1, kExitUsage = 2;
constexpr double kAdWaitSeconds = 30;  // a full-screen test ad lasts a few seconds

// Runs frames while a full-screen ad covers the game: taps would be ignored.
bool waitForAds(AutoplayHost& host) {
  Engine& e = host.engine();
  const double until = e.realTime() + kAdWaitSeconds;
  while (e.ads && e.ads->fullScreenShowing()) {
    if (e.realTime() > until || !host.stepFrame()) return false;
  }
  return true;
}

int playText(AutoplayHost& host, const std::string& name, const std::string& text) {
  Scenario s = parseScenario(text, name);
  checkScenarioNames(s);
  return host.playScenario(s);
}

// From a level's complete panel: decline the doubled reward, then Next, which
// loads the next level (or, after the last, the main menu).
int takeNext(AutoplayHost& host, const std::string& scene) {
  if (!waitForAds(host)) return kExitFailed;
  int code = playText(host, "autoplay: next level",
                      "press @GameManager.noThanksButtonPreCompletePanel\n"
                      "waitfor shown @GameManager.postCompletePanel 5\n"
                      "mark \"autoplay: next\"\n"
                      "press @GameManager.nextButtonCompletePanel\n"
                      "waitfor traced scene \"" + scene + "\" 30\n");
  if (code != kExitDone) return code;
  return waitForAds(host) ? kExitDone : kExitFailed;
}

// After a failed level: put the game on the next one as the gameplay
// controller's own reload would, so the rest can still be played.
void moveOn(AutoplayHost& host, int next) {
  waitForAds(host);
  std::string text = "set LevelNumberCottonMode " + std::to_string(next) +
                     "\nmark \"autoplay: move on\"\ncall @GameManager.LoadGamePlay\nwaitfor traced scene \"GamePlay\" 30\n";
  try {
    playText(host, "autoplay: move on", text);
  } catch (const ScenarioError&) {
  }
  waitForAds(host);
}

}  // namespace

std::string solutionFile(const std::string& contentDir, int level) {
  return (std::filesystem::path(contentDir) / "solutions" / ("level" + std::to_string(level) + ".scn")).string();
}

SolutionParts splitSolution(const Scenario& s) {
  SolutionParts parts;
  parts.prelude.file = parts.play.file = s.file;
  size_t at = 0;
  while (at < s.commands.size() && s.commands[at].kind != ScenarioCommand::Kind::Mark) ++at;
  if (at == s.commands.size())
    throw ScenarioError(s.file, 0, "no mark: the level's play must start with a mark after the lines that reach it");
  parts.prelude.commands.assign(s.commands.begin(), s.commands.begin() + static_cast<long>(at));
  parts.play.commands.assign(s.commands.begin() + static_cast<long>(at), s.commands.end());
  return parts;
}

int playAllLevels(AutoplayHost& host) {
  Engine& e = host.engine();
  std::vector<SolutionParts> solutions;
  for (int n = 0; n < kAutoplayLevels; ++n) {
    const std::string file = solutionFile(host.contentDir(), n);
    if (!std::filesystem::exists(file)) {
      std::fprintf(stderr, n == 0 ? "autoplay: no levels to play (no file %s)\n" : "autoplay: no solution %s\n",
                   file.c_str());
      return kExitUsage;
    }
    try {
      Scenario s = loadScenario(file);
      checkScenarioNames(s);
      solutions.push_back(splitSolution(s));
    } catch (const ScenarioError& err) {
      std::fprintf(stderr, "%s\n", err.what());
      return kExitUsage;
    }
  }

  int completed = 0;
  double total = 0;
  bool onLevel = false;  // the game stands at the start of level n
  for (int n = 0; n < kAutoplayLevels; ++n) {
    int code = kExitDone;
    if (n == 0) {
      code = host.playScenario(solutions[0].prelude);
      onLevel = code == kExitDone && waitForAds(host);
    }
    const double start = e.realTime();
    if (onLevel) code = host.playScenario(solutions[static_cast<size_t>(n)].play);
    const double seconds = e.realTime() - start;
    const bool done = onLevel && code == kExitDone;
    if (done) {
      ++completed;
      total += seconds;
      std::printf("level %d: complete, %.1f s\n", n, seconds);
    } else {
      std::printf("level %d: %s, %.1f s\n", n, onLevel ? "not completed" : "not reached", seconds);
    }
    std::fflush(stdout);
    if (!e.contentError().empty()) break;
    if (done) {
      // Next after the last level leads back to the main menu.
      onLevel = takeNext(host, n + 1 < kAutoplayLevels ? "GamePlay" : "MainMenu") == kExitDone;
    } else if (n + 1 < kAutoplayLevels) {
      moveOn(host, n + 1);
      onLevel = e.sceneName() == "GamePlay";
    }
  }
  std::printf("autoplay: %d of %d levels complete, %.1f s of play\n", completed, kAutoplayLevels, total);
  std::fflush(stdout);
  if (!e.contentError().empty()) return 3;
  return completed == kAutoplayLevels ? kExitDone : kExitFailed;
}

}  // namespace farm

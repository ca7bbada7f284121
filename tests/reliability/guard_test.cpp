// The engine guard through the farm executable: a frame-rate counter whose
// object lacks its text label fails every half second for a minute; the
// splash beside it still loads the next scene on time, the run ends well,
// and the trace holds every one of the 120 failures (two a second is no flood).
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "farm_process.h"

using namespace farmtest;

namespace {

TEST(EngineGuardInTheGame, AHookFailingAllRunLongIsLoggedEachTimeAndTheSceneGoesOn) {
  ScratchDir dir("guard");
  writeFile(dir / "scenes/scenes.json",
            R"({"scenes": [{"name": "Splash", "file": "splash.json"}, {"name": "Yard", "file": "yard.json"}]})");
  writeFile(dir / "scenes/splash.json", R"({"objects": [
    {"name": "Fps", "components": [{"type": "FPS_COUNTE"}]},
    {"name": "Splash", "components": [{"type": "SplashScreenScript", "fields": {"loadingTime": 2}}]}]})");
  writeFile(dir / "scenes/yard.json", R"({"objects": [{"name": "Fps", "components": [{"type": "FPS_COUNTE"}]}]})");
  Finished f = runFarm({"--headless", "--until", "60", "--trace", "-", "--content", dir.path().string(), "--data-dir",
                        (dir / "data").string()},
                       120);
  ASSERT_EQ(f.exitCode, 0) << f.how() << "\n" << f.err;

  std::vector<std::string> errors;
  std::vector<double> scenes;
  for (const auto& l : lines(f.out)) {
    auto j = nlohmann::json::parse(l, nullptr, false);
    if (!j.is_object()) continue;
    if (j["kind"] == "scene") scenes.push_back(j["t"].get<double>());
    if (j["kind"] == "log" && j["level"] == "error") errors.push_back(j["text"]);
  }
  ASSERT_EQ(scenes.size(), 2u) << "the splash loaded the yard";
  EXPECT_NEAR(scenes[1], 2.0, 0.05) << "on time";
  // Two failures a second are no flood: every one is written, none held.
  ASSERT_GE(errors.size(), 115u) << "about 120 failures";
  EXPECT_LE(errors.size(), 121u);
  EXPECT_EQ(errors[0].rfind("FPS_COUNTE.onFrame: empty reference", 0), 0u) << errors[0];
  EXPECT_EQ(std::count(errors.begin(), errors.end(), errors[0]), static_cast<long>(errors.size()));
}

}  // namespace

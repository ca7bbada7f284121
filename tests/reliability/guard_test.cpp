// The engine guard through the farm executable: a frame-rate counter whose
// object lacks its text label fails every half second for a minute; the
// splash beside it still loads the next scene on time, the run ends well,
// and the trace holds three lines for 120 failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "farm_process.h"

using namespace farmtest;

namespace {

TEST(EngineGuardInTheGame, AHookFailingAllRunLongIsFoldedAndTheSceneGoesOn) {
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
  ASSERT_EQ(errors.size(), 3u) << "120 failures: the first line, then at 10 and 100 repeats";
  EXPECT_EQ(errors[0].rfind("FPS_COUNTE.onFrame: empty reference", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], errors[0] + " (repeated 10 times)");
  EXPECT_EQ(errors[2], errors[0] + " (repeated 100 times)");
}

}  // namespace

// A scenario played headless on the game's content, the engine kept for a
// test (or a test tool) to look at what the screen shows at its end.
#pragma once
#include <string>

#include "app/scenario.h"
#include "app/scenario_runner.h"
#include "app/trace_log.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/analytics_sdk/analytics_service.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/scene_io/loader.h"

namespace farmtest {

struct HeadlessPlay {
  farm::Engine engine;
  farm::TraceLog trace{engine};

  // Plays SCENARIO from the splash on CONTENT (the types registered by the
  // caller); "" when it ran through, else the runner's message. A bad file
  // throws farm::ScenarioError.
  std::string play(const std::string& content, const std::string& scenarioFile) {
    farm::Scenario s = farm::loadScenario(scenarioFile);
    farm::checkScenarioNames(s);
    farm::Registry::global().resetRunValues();  // a run of its own, as a new launch
    engine.log().printWhenUnheard = false;
    trace.attach(nullptr);
    farm::installTestAdNetwork(engine).setContentDir(content);
    farm::installAnalytics(engine, "");
    farm::SceneLoader::install(engine, content);
    engine.loadSceneNow(0);
    farm::ScenarioRunner runner(engine, trace, s, farm::ScenarioHost{});
    farm::ScenarioRunner::Outcome out = runner.runSetup();
    if (out == farm::ScenarioRunner::Outcome::Done) out = runner.runRest();
    return out == farm::ScenarioRunner::Outcome::Done ? "" : runner.message();
  }
};

}  // namespace farmtest

// Headless runner speed: simulated seconds per wall second while a scenario
// waits on the fixture scene, the cost every content check and solution pays.
#include <benchmark/benchmark.h>

#include "app/scenario.h"
#include "app/scenario_runner.h"
#include "app/trace_log.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/scene_io/loader.h"

namespace {

// The scenario is parsed once, but each iteration builds its own engine and loads the scene inside
// the timed loop, so setup and teardown count towards the result along with the stepping.
void BM_ScenarioWaitOnIdleScene(benchmark::State& state) {
  farm::registerPlatformTypes();
  farm::registerGameTypes();
  const double seconds = static_cast<double>(state.range(0));
  farm::Scenario s = farm::parseScenario("wait " + std::to_string(state.range(0)) + "\n", "bench.scn");
  for (auto _ : state) {
    farm::Engine engine;
    farm::TraceLog trace(engine);
    trace.attach(nullptr);
    farm::SceneLoader::install(engine, FARM_SOURCE_DIR "/tests/content");
    engine.loadSceneNow(0);
    farm::ScenarioHost host;
    // Each call advances the engine by 1/60 s, so 60 simulated seconds take 3600 calls; the lambda
    // holds the engine by reference, so the engine must outlive the host.
    host.step = [&engine] {
      engine.step(1.0 / 60);
      return true;
    };
    farm::ScenarioRunner runner(engine, trace, s, host);
    runner.runSetup();
    runner.runRest();
    benchmark::DoNotOptimize(engine.frameCount());
  }
  // The total is simulated seconds over all iterations, e.g. 10 iterations of the 60 s wait give
  // 600, which kIsRate divides by the measured time.
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScenarioWaitOnIdleScene)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Loading the gameplay scene from its file, all ten levels in it: reading and
// parsing the JSON, building every object and component through the registry,
// resolving references and showing the loaded objects to their hooks.
//
// Each load starts on a fresh engine that has run the splash scene, as the
// game's own first load of the gameplay scene does; making and tearing down
// that engine is not timed.
#include <benchmark/benchmark.h>

#include <memory>

#include "level_support.h"

namespace {

using namespace farm;
using namespace farm::bench;

void BM_LoadGamePlayScene(benchmark::State& state) {
  size_t objects = 0;
  int levels = 0;
  try {
    for (auto _ : state) {
      state.PauseTiming();
      auto run = std::make_unique<GameRun>(sourceContent());
      state.ResumeTiming();
      run->loadLevel(0);
      state.PauseTiming();
      objects = run->engine.objectCount();
      levels = run->levelCount();
      benchmark::DoNotOptimize(objects);
      run.reset();
      state.ResumeTiming();
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["levels"] = levels;
}
BENCHMARK(BM_LoadGamePlayScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

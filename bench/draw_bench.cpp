// The CPU side of a drawn frame of the level with the most objects (the most
// to draw), the vehicle driving: the renderer gathering the frame as the
// game stands (a display at the step's rate, today's frame), and drawn
// between steps at twice the step's rate (a 120 Hz display: before each
// step the placements kept, each frame's placements blended). The figure is
// the time per drawn frame, what the blending adds beside it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "frontend/renderer.h"
#include "frontend/scene_scan.h"
#include "level_support.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;
using namespace farm::bench;

namespace {

void BM_DrawnFrameGather(benchmark::State& state) {
  const bool between = state.range(0) != 0;
  try {
    const LevelPick most = mostObjectsLevel(sourceContent());
    GameRun run(sourceContent());
    run.loadLevel(most.level);
    for (int i = 0; i < 30; ++i) run.engine.step(kFrame);
    Renderer renderer;
    SceneScan scan, stepScan;
    double seconds = 0;
    long drawn = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
      scan.collect(run.engine);
      if (scan.drivingUI)
        if (CarController* car = scan.drivingUI->activeCar()) car->input.throttle = 1;
      const auto t0 = Clock::now();
      if (between) {
        stepScan.collect(run.engine);
        renderer.keepPlacements(stepScan);
      }
      seconds += std::chrono::duration<double>(Clock::now() - t0).count();
      run.engine.step(kFrame);
      for (int f = 0; f < (between ? 2 : 1); ++f) {
        const auto t1 = Clock::now();
        renderer.setStepPhase(between ? 0.5f * static_cast<float>(f) : 1.0f);
        scan.collect(run.engine);
        renderer.prepare(run.engine, scan, 2532, 1170, static_cast<float>(kFrame));
        benchmark::DoNotOptimize(renderer.instanceCount());
        seconds += std::chrono::duration<double>(Clock::now() - t1).count();
        ++drawn;
      }
      state.SetIterationTime(seconds);
      seconds = 0;
    }
    state.counters["drawn_frames"] = static_cast<double>(drawn);
    state.counters["objects"] = static_cast<double>(run.engine.objectCount());
    state.SetLabel("level " + std::to_string(most.level));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
// Per iteration: one step, and the frames drawn for it (one, or two).
BENCHMARK(BM_DrawnFrameGather)->ArgName("between_steps")->Arg(0)->Arg(1)->UseManualTime()->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

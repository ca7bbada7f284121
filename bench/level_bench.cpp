// Engine frame of the heaviest level (by object count) while its vehicle
// drives: behaviours, delayed calls, physics and events, stepped as `farm`
// steps them. The level is played by its own solution, which drives the
// vehicle through its own controls from the scene load to the complete panel;
// only the engine's frames in which the vehicle moved are timed.
//
// The same play again with the level's field grown to 100,000 patches (or,
// for a level without a field, a field of 100,000 of the scene's patches laid
// under where its vehicle goes).
//
// Each iteration is one play; its time is the engine time of its driving
// frames, and `frame_us` is the figure: microseconds per driving frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "level_support.h"

namespace {

using namespace farm;
using namespace farm::bench;

constexpr long kGrownPatches = 100000;
constexpr int kPlays = 5;

const LevelPick& pick() {
  static const LevelPick p = heaviestLevel(sourceContent());
  return p;
}

const Scenario& play() {
  static const Scenario s = levelPlay(sourceContent(), pick().level);
  return s;
}

// The level's own play once, untimed: where its vehicle goes, in the level
// root's space, for a field laid under it.
FieldSite fieldSite() {
  // The pick plays a game of its own: it comes before this one's.
  const int level = pick().level;
  const Scenario& solution = play();
  GameRun run(sourceContent());
  Playthrough p = playLevel(run, level, solution);
  if (!p.failure.empty()) throw std::runtime_error(p.failure);
  Object* root = run.levelRoot(level);
  Vec3 mid = (p.lo + p.hi) * 0.5f;
  mid.y = p.lo.y;
  return {root->inverseTransformPoint(mid)};
}

// Class-wide instances (the gameplay controller's among them) allow one game
// at a time, so a run is made for each benchmark and dropped after it.
void playFrames(benchmark::State& state, const std::string& content) {
  const int level = pick().level;
  const Scenario& solution = play();
  GameRun run(content);
  double micros = 0;
  long frames = 0, driving = 0;
  size_t contacts = 0;
  for (auto _ : state) {
    Playthrough p = playLevel(run, level, solution);
    if (!p.failure.empty()) {
      state.SkipWithError(p.failure.c_str());
      break;
    }
    state.SetIterationTime(p.drivingSeconds);
    micros += p.drivingSeconds * 1e6;
    frames += p.frames;
    driving += p.drivingFrames;
    contacts += p.contacts;
  }
  if (driving == 0) return;
  benchmark::DoNotOptimize(run.engine.frameCount());
  state.counters["frame_us"] = micros / static_cast<double>(driving);
  state.counters["driving_frames"] = static_cast<double>(driving) / static_cast<double>(state.iterations());
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["contacts"] = static_cast<double>(contacts) / static_cast<double>(driving);
  state.counters["objects"] = static_cast<double>(run.engine.objectCount());
  // A play that logs errors is not the game's play; say so beside the figure.
  state.counters["log_errors"] = run.errors();
  std::string label = "level " + std::to_string(level);
  if (run.errors()) label += " first error: " + run.firstError();
  state.SetLabel(label);
}

void BM_HeaviestLevelFrame(benchmark::State& state) {
  try {
    playFrames(state, sourceContent());
    state.counters["level_objects"] = static_cast<double>(pick().objects);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_HeaviestLevelFrame)->UseManualTime()->Iterations(kPlays)->Unit(benchmark::kMillisecond);

void BM_HeaviestLevelFrameGrownField(benchmark::State& state) {
  try {
    static GrownContent grown(sourceContent(), pick().rootId, kGrownPatches, fieldSite());
    playFrames(state, grown.dir());
    state.counters["patches"] = static_cast<double>(grown.cells());
    state.counters["own_patches"] = static_cast<double>(grown.originalCells());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_HeaviestLevelFrameGrownField)->UseManualTime()->Iterations(kPlays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

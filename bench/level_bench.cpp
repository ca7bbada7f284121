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
// Each iteration plays the level at its own size and then grown, so the two
// figures see the machine alike; `frame_us` and `grown_frame_us` are the
// medians over the plays of microseconds per driving frame, `ratio` the one
// over the other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "level_support.h"

namespace {

using namespace farm;
using namespace farm::bench;

constexpr long kGrownPatches = 100000;
constexpr int kPlays = 7;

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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What the plays of one content showed, summed.
struct Plays {
  std::vector<double> frameMicros;  // one per play
  long frames = 0, driving = 0;
  size_t contacts = 0;
  size_t objects = 0;
  int errors = 0;
  std::string firstError;

  void add(const Playthrough& p, const GameRun& run) {
    frameMicros.push_back(p.frameMicros());
    frames += p.frames;
    driving += p.drivingFrames;
    contacts += p.contacts;
    objects = run.engine.objectCount();
    if (run.errors() && !errors) firstError = run.firstError();
    errors += run.errors();
  }
  void report(benchmark::State& state, const std::string& prefix) const {
    const double plays = static_cast<double>(frameMicros.size());
    state.counters[prefix + "frame_us"] = median(frameMicros);
    state.counters[prefix + "driving_frames"] = static_cast<double>(driving) / plays;
    state.counters[prefix + "frames"] = static_cast<double>(frames) / plays;
    state.counters[prefix + "contacts"] = static_cast<double>(contacts) / static_cast<double>(driving);
    state.counters[prefix + "objects"] = static_cast<double>(objects);
    // A play that logs errors is not the game's play; say so beside the figure.
    state.counters[prefix + "log_errors"] = errors;
  }
};

// Class-wide instances (the gameplay controller's among them) allow one game
// at a time, so each play has a run of its own, dropped after it.
void BM_HeaviestLevelFrames(benchmark::State& state) {
  try {
    const int level = pick().level;
    const Scenario& solution = play();
    static GrownContent grown(sourceContent(), pick().rootId, kGrownPatches, fieldSite());
    Plays own, big;
    for (auto _ : state) {
      double seconds = 0;
      for (Plays* side : {&own, &big}) {
        GameRun run(side == &own ? sourceContent() : grown.dir());
        Playthrough p = playLevel(run, level, solution);
        if (!p.failure.empty()) throw std::runtime_error((side == &own ? "" : "grown field: ") + p.failure);
        if (p.drivingFrames == 0) throw std::runtime_error("the vehicle never moved");
        side->add(p, run);
        seconds += p.drivingSeconds;
        benchmark::DoNotOptimize(run.engine.frameCount());
      }
      state.SetIterationTime(seconds);
    }
    own.report(state, "");
    big.report(state, "grown_");
    state.counters["ratio"] = median(big.frameMicros) / median(own.frameMicros);
    state.counters["level_objects"] = static_cast<double>(pick().objects);
    state.counters["patches"] = static_cast<double>(grown.cells());
    state.counters["own_patches"] = static_cast<double>(grown.originalCells());
    std::string label = "level " + std::to_string(level);
    if (own.errors) label += " first error: " + own.firstError;
    if (big.errors) label += " first error (grown): " + big.firstError;
    state.SetLabel(label);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_HeaviestLevelFrames)->UseManualTime()->Iterations(kPlays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

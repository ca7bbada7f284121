// Engine frame of the heaviest level while its vehicle drives: behaviours,
// delayed calls, physics and events, stepped as `farm` steps them. The same
// frame again with that level's field grown to 100,000 patches, on the same
// route over the original patches.
//
// A level is driven for ten seconds, then started again (outside the timing),
// so every timed frame is a frame of driving and the bar never fills up.
#include <benchmark/benchmark.h>

#include <memory>

#include "level_support.h"

namespace {

using namespace farm;
using namespace farm::bench;

constexpr long kGrownPatches = 100000;
constexpr int kSettleFrames = 60;        // after a load, before driving
constexpr int kMaxWaitFrames = 30 * 60;  // for an opening cut scene to hand over the vehicle
constexpr int kWindowFrames = 600;       // of driving before the level starts again

const LevelPick& pick() {
  static const LevelPick p = heaviestLevel(sourceContent());
  return p;
}

// The route over the field at its own size; the grown field keeps those patches.
const std::vector<Vec3>& route() {
  static const std::vector<Vec3> r = [] {
    GameRun run(sourceContent());
    run.loadLevel(pick().level);
    return fieldRoute(*run.levelRoot(pick().level));
  }();
  return r;
}

// The heaviest level on one engine, driven window after window.
class Session {
 public:
  explicit Session(const std::string& content) : run_(content), driver_(route()) {
    if (!restart()) throw std::runtime_error(error_);
  }

  // Loads the level again and waits until its vehicle can be driven.
  bool restart() {
    run_.loadLevel(pick().level);
    run_.clearErrors();
    int n = 0;
    for (; n < kSettleFrames; ++n) run_.engine.step(kFrame);
    while (!driver_.attach(run_) && n++ < kMaxWaitFrames) run_.engine.step(kFrame);
    driven_ = 0;
    if (driver_.driving()) return true;
    error_ = "level " + std::to_string(pick().level) + ": the vehicle cannot be driven after " +
             std::to_string(kMaxWaitFrames / 60) + " s";
    return false;
  }
  const std::string& error() const { return error_; }

  // One timed frame; false when the level must start again.
  bool frame() {
    driver_.apply();
    run_.engine.step(kFrame);
    return ++driven_ < kWindowFrames && driver_.driving();
  }

  Engine& engine() { return run_.engine; }
  const GameRun& run() const { return run_; }

 private:
  GameRun run_;
  Driver driver_;
  int driven_ = 0;
  std::string error_;
};

void driveFrames(benchmark::State& state, Session& s) {
  for (auto _ : state) {
    if (!s.frame()) {
      state.PauseTiming();
      bool ok = s.restart();
      state.ResumeTiming();
      if (!ok) {
        state.SkipWithError(s.error().c_str());
        break;
      }
    }
  }
  benchmark::DoNotOptimize(s.engine().frameCount());
  state.counters["objects"] = static_cast<double>(s.engine().objectCount());
  // A frame that logs errors is not the game's frame; say so beside the figure.
  state.counters["log_errors"] = s.run().errors();
  std::string label = "level " + std::to_string(pick().level);
  if (s.run().errors()) label += " first error: " + s.run().firstError();
  state.SetLabel(label);
}

// The session of one content folder. Class-wide instances (the gameplay
// controller's among them) allow one game at a time, so the last one goes first.
Session& session(const std::string& content) {
  static std::unique_ptr<Session> s;
  static std::string of;
  if (!s || of != content) {
    s.reset();
    s = std::make_unique<Session>(content);
    of = content;
  }
  return *s;
}

void BM_HeaviestLevelFrame(benchmark::State& state) {
  try {
    driveFrames(state, session(sourceContent()));
    state.counters["level_objects"] = static_cast<double>(pick().objects);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_HeaviestLevelFrame)->Unit(benchmark::kMicrosecond);

void BM_HeaviestLevelFrameGrownField(benchmark::State& state) {
  try {
    static GrownContent grown(sourceContent(), pick().rootId, kGrownPatches);
    driveFrames(state, session(grown.dir()));
    state.counters["patches"] = static_cast<double>(grown.cells());
    state.counters["own_patches"] = static_cast<double>(grown.originalCells());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_HeaviestLevelFrameGrownField)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

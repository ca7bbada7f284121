// Engine frame of the costliest level while its vehicle drives: behaviours,
// delayed calls, physics and events, stepped as `farm` steps them. The level
// is played by its own solution, which drives the vehicle through its own
// controls from the scene load to the complete panel; only the engine's
// frames in which the vehicle moved are timed. The costliest is found the
// same way: every level played three times, the highest median frame.
//
// The field figure plays the costliest of the levels with a field of their
// own, at its own size and with that field grown to 100,000 patches.
//
// Each iteration plays the costliest level, then the field's level at its own
// size (the same play when it is the same level) and grown, so the figures
// see the machine alike; `frame_us`, `field_frame_us` and `grown_frame_us`
// are the medians over the plays of microseconds per driving frame, `ratio`
// the grown field's over its own size. The label names the levels, and the
// one with the most objects (the windowed benchmark draws that one).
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
constexpr int kPickPlays = 3;

const LevelCosts& costs() {
  static const LevelCosts c = measureLevels(sourceContent(), kPickPlays);
  return c;
}

const LevelPick& costliest() {
  static const LevelPick p = costs().costliest([](const LevelPick&) { return true; });
  return p;
}

const LevelPick& fieldLevel() {
  static const LevelPick p = costs().costliest(
      [](const LevelPick& l) { return GrownContent::ownFieldCells(sourceContent(), l.rootId) > 0; });
  if (p.level < 0) throw std::runtime_error("no level has a field of its own");
  return p;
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
    state.counters[prefix + "frame_us"] = medianOf(frameMicros);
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
void BM_CostliestLevelFrames(benchmark::State& state) {
  try {
    const LevelPick& top = costliest();
    const LevelPick& field = fieldLevel();
    const Scenario topPlay = levelPlay(sourceContent(), top.level);
    const Scenario fieldPlay = levelPlay(sourceContent(), field.level);
    static GrownContent grown(sourceContent(), field.rootId, kGrownPatches);
    const bool same = field.level == top.level;
    const std::string source = sourceContent();
    Plays own, fieldOwn, big;
    struct Side {
      Plays* plays;
      int level;
      const Scenario* play;
      const std::string* content;
      const char* what;
    };
    std::vector<Side> sides = {{&own, top.level, &topPlay, &source, ""}};
    if (!same) sides.push_back({&fieldOwn, field.level, &fieldPlay, &source, "field level: "});
    sides.push_back({&big, field.level, &fieldPlay, &grown.dir(), "grown field: "});
    for (auto _ : state) {
      double seconds = 0;
      for (const Side& side : sides) {
        GameRun run(*side.content);
        Playthrough p = playLevel(run, side.level, *side.play);
        if (!p.failure.empty()) throw std::runtime_error(side.what + p.failure);
        side.plays->add(p, run);
        seconds += p.drivingSeconds;
        benchmark::DoNotOptimize(run.engine.frameCount());
      }
      state.SetIterationTime(seconds);
    }
    const Plays& fieldSide = same ? own : fieldOwn;
    own.report(state, "");
    fieldSide.report(state, "field_");
    big.report(state, "grown_");
    state.counters["ratio"] = medianOf(big.frameMicros) / medianOf(fieldSide.frameMicros);
    state.counters["level_objects"] = static_cast<double>(top.objects);
    state.counters["patches"] = static_cast<double>(grown.cells());
    state.counters["own_patches"] = static_cast<double>(grown.originalCells());
    for (const LevelPick& l : costs().levels)
      state.counters["pick_frame_us_" + std::to_string(l.level)] = l.frameMicros;
    const LevelPick most = mostObjectsLevel(sourceContent());
    std::string label = "level " + std::to_string(top.level) + " field " + std::to_string(field.level) +
                        " most-objects " + std::to_string(most.level);
    for (const Side& side : sides)
      if (side.plays->errors) label += std::string(" first error (") + side.what + "): " + side.plays->firstError;
    state.SetLabel(label);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_CostliestLevelFrames)->UseManualTime()->Iterations(kPlays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

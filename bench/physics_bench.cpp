// Cost of one physics step on a field of static patch triggers with one
// tractor driving across it: the grid against testing every pair. Before the
// pair-testing baseline is timed, both are run side by side on fresh fields
// and must report the same contacts, enter for enter and leave for leave.
//
// BM_ContactSearch times the contact search alone, the part of a step that
// the grid and the pair testing do differently; BM_PhysicsStepField times
// whole steps (moving the body, filing it, the events), which both share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"

using namespace farm;

namespace {

// Notes the cart's trigger enters (+1) and leaves (-1) by step and patch cell.
class ContactLog : public Behaviour {
 public:
  using Entry = std::tuple<int, int, int, int>;  // step, +1 or -1, row, column
  std::vector<Entry> entries;
  int step = 0;
  void onTriggerEnter(Object& o) override { note(o, 1); }
  void onTriggerLeave(Object& o) override { note(o, -1); }

 private:
  void note(Object& o, int what) {
    Vec3 p = o.localPosition();
    entries.emplace_back(step, what, static_cast<int>(std::lround(p.x / 2)), static_cast<int>(std::lround(p.z / 2)));
  }
};

// Square field of `patches` triggers, 2 units apart, and a cart body on it.
struct FieldScene {
  Engine engine;
  Object* cart = nullptr;
  RigidBody* body = nullptr;
  float side = 0;

  ContactLog* log = nullptr;

  explicit FieldScene(int patches, bool logged = false) {
    registerPlatformTypes();  // as the game runs: colliders and bodies known by type
    int rows = static_cast<int>(std::lround(std::sqrt(static_cast<double>(patches))));
    side = rows * 2.0f;
    Object& field = engine.createObject("Field", nullptr, false);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < rows; ++c) {
        Object& p = engine.createObject("patch", &field, true);
        p.setLocalPosition({r * 2.0f, 0, c * 2.0f});
        auto& col = p.add<BoxCollider>();
        col.size = {1.8f, 0.2f, 1.8f};
        col.isTrigger = true;
      }
    cart = &engine.createObject("Cart", nullptr, false);
    cart->setLocalPosition({0, 0.5f, side * 0.5f});
    auto& box = cart->add<BoxCollider>();
    box.size = {2, 1.5f, 4};
    body = &cart->add<RigidBody>();
    body->velocity = {12, 0, 0};
    if (logged) log = &cart->add<ContactLog>();
    field.setActive(true);
    cart->setActive(true);
  }

  void step() {
    beginStep();
    engine.physics().findContacts();
    endStep();
  }
  void beginStep() {
    if (log) ++log->step;
    engine.physics().beginStep(1.0 / 60);
  }
  void endStep() {
    engine.physics().endStep();
    if (cart->position().x > side) cart->setPosition({0, 0.5f, cart->position().z});  // next lap
  }
};

// Runs the grid and the pair-testing baseline on fresh fields for `steps`
// steps (laps included); empty when both saw the same contacts.
std::string contactsDiffer(int patches, int steps) {
  std::vector<ContactLog::Entry> seen[2];
  std::vector<size_t> counts[2];
  for (int brute = 0; brute < 2; ++brute) {
    FieldScene scene(patches, true);
    scene.engine.physics().bruteForce = brute != 0;
    for (int i = 0; i < steps; ++i) {
      scene.step();
      counts[brute].push_back(scene.engine.physics().stats().contacts);
    }
    seen[brute] = scene.log->entries;
  }
  if (seen[0].empty()) return "the cart touched no patch";
  if (counts[0] != counts[1]) return "contact counts differ between the grid and testing every pair";
  if (seen[0] != seen[1]) return "enter and leave events differ between the grid and testing every pair";
  return "";
}

// The benchmark's field, binned, with the grid or the pair testing as asked;
// before the pair testing is timed, both must have found the same contacts.
// Null when they did not (the benchmark is skipped with the reason).
std::unique_ptr<FieldScene> benchField(benchmark::State& state) {
  if (state.range(1)) {
    std::string why = contactsDiffer(static_cast<int>(state.range(0)), 600);
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      return nullptr;
    }
  }
  auto scene = std::make_unique<FieldScene>(static_cast<int>(state.range(0)));
  scene->engine.physics().bruteForce = state.range(1) != 0;
  scene->step();  // bins the field
  return scene;
}

void BM_PhysicsStepField(benchmark::State& state) {
  std::unique_ptr<FieldScene> field = benchField(state);
  if (!field) return;
  FieldScene& scene = *field;
  for (auto _ : state) {
    scene.step();
    benchmark::DoNotOptimize(scene.engine.physics().stats().contacts);
  }
  state.counters["pairs"] = static_cast<double>(scene.engine.physics().stats().pairsTested);
  state.SetLabel(state.range(1) ? "bruteForce" : "grid");
}

// The same steps, timing only the contact search of each.
void BM_ContactSearch(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<FieldScene> field = benchField(state);
  if (!field) return;
  FieldScene& scene = *field;
  PhysicsWorld& physics = scene.engine.physics();
  size_t contacts = 0;
  for (auto _ : state) {
    scene.beginStep();
    auto t0 = Clock::now();
    physics.findContacts();
    auto t1 = Clock::now();
    scene.endStep();
    contacts += physics.stats().contacts;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  benchmark::DoNotOptimize(contacts);
  state.counters["pairs"] = static_cast<double>(physics.stats().pairsTested);
  state.counters["contacts"] = static_cast<double>(contacts) / static_cast<double>(state.iterations());
  state.SetLabel(state.range(1) ? "bruteForce" : "grid");
}

}  // namespace

// {patches, bruteForce}
BENCHMARK(BM_PhysicsStepField)
    ->ArgNames({"patches", "brute"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ContactSearch)
    ->ArgNames({"patches", "brute"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

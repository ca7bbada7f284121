// Cost of one physics step on a field of static patch triggers with one
// tractor driving across it: the grid against testing every pair.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

using namespace farm;

namespace {

// Square field of `patches` triggers, 2 units apart, and a cart body on it.
struct FieldScene {
  Engine engine;
  Object* cart = nullptr;
  RigidBody* body = nullptr;
  float side = 0;

  explicit FieldScene(int patches) {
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
    field.setActive(true);
    cart->setActive(true);
  }

  void step() {
    engine.physics().step(1.0 / 60);
    if (cart->position().x > side) cart->setPosition({0, 0.5f, cart->position().z});  // next lap
  }
};

void BM_PhysicsStepField(benchmark::State& state) {
  FieldScene scene(static_cast<int>(state.range(0)));
  scene.engine.physics().bruteForce = state.range(1) != 0;
  scene.step();  // bins the field
  for (auto _ : state) {
    scene.step();
    benchmark::DoNotOptimize(scene.engine.physics().stats().contacts);
  }
  state.counters["pairs"] = static_cast<double>(scene.engine.physics().stats().pairsTested);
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

BENCHMARK_MAIN();

// The engine guard end to end: a behaviour that throws in every hook it has,
// in its delayed calls, its button listener and its contact and press
// events. The rest of the scene runs on, every failure gives an error line
// with class and operation, and a failure repeated every frame is folded to
// ten lines and a count a second instead of flooding the log and the trace.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/trace_log.h"
#include "game/register.h"
#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"

using namespace farm;

namespace {

// Throws from everything the engine calls on it.
class Thrower : public Behaviour {
 public:
  static std::runtime_error fail(const char* hook) { return std::runtime_error(std::string(hook) + " failed"); }
  void onCreate() override { throw fail("onCreate"); }
  void onEnable() override { throw fail("onEnable"); }
  void onStart() override { throw fail("onStart"); }
  void onFrame() override { throw fail("onFrame"); }
  void onLateFrame() override {
    Ref<Object> gone;
    gone->setActive(true);  // an empty reference, as a missing designer value would be
  }
  void onDisable() override { throw fail("onDisable"); }
  void onDestroy() override { throw 42; }  // not even an exception class
  void onTriggerEnter(Object&) override { throw fail("onTriggerEnter"); }
  void onTriggerLeave(Object&) override { throw fail("onTriggerLeave"); }
  void onCollisionBegin(Object&) override { throw fail("onCollisionBegin"); }
  void onPressBegin() override { throw fail("onPressBegin"); }
  void onPressEnd() override { throw fail("onPressEnd"); }
  void Fail() { throw fail("Fail"); }
};

// The rest of the scene: counts its frames and its delayed calls.
class Steady : public Behaviour {
 public:
  int frames = 0, lateFrames = 0, ticks = 0;
  void onStart() override { invokeRepeating("Tick", 0.5, 0.5); }
  void onFrame() override { ++frames; }
  void onLateFrame() override { ++lateFrames; }
  void Tick() { ++ticks; }
};

struct Bound {
  Bound() {
    registerPlatformTypes();
    registerGameTypes();
    Bind<Thrower>("Thrower").method("Fail", &Thrower::Fail);
    Bind<Steady>("Steady").method("Tick", &Steady::Tick);
  }
};

class EngineGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    static Bound bound;
    std::string error;
    ASSERT_TRUE(trace.open(tracePath.string(), error)) << error;
    trace.attach({});
    engine.log().addListener([this](LogLevel l, const std::string& t) {
      if (l == LogLevel::Error) errors.push_back(t);
    });
  }
  void TearDown() override { std::filesystem::remove(tracePath); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(1.0 / 60);
  }
  // Error lines that begin with `prefix`.
  std::vector<std::string> linesOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : errors)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

  std::filesystem::path tracePath =
      std::filesystem::temp_directory_path() / ("farm-guard-" + std::to_string(::getpid()) + ".jsonl");
  Engine engine;
  TraceLog trace{engine};
  std::vector<std::string> errors;
};

TEST_F(EngineGuard, AThrowingBehaviourLeavesTheSceneRunningWithEveryFailureLoggedAndFloodsFolded) {
  // The thrower rides a body through a trigger gate into a wall, and has a
  // button and a press area; the steady behaviour sits apart.
  Object& gate = engine.createObject("Gate", nullptr, false);
  gate.add<BoxCollider>().isTrigger = true;
  gate.setLocalPosition({0, 0, 0});
  Object& wall = engine.createObject("Wall", nullptr, false);
  wall.add<BoxCollider>().size = {10, 10, 1};
  wall.setLocalPosition({0, 0, 6});
  Object& cart = engine.createObject("Cart", nullptr, false);
  cart.setLocalPosition({0, 0, -4});
  cart.add<BoxCollider>();
  cart.add<RigidBody>().velocity = {0, 0, 4};
  Button& button = cart.add<Button>();
  PressArea& pad = cart.add<PressArea>();
  Thrower& thrower = cart.add<Thrower>();
  button.addListener([&] { thrower.Fail(); });
  Object& farmer = engine.createObject("Farmer", nullptr, false);
  Steady& steady = farmer.add<Steady>();
  for (Object* o : {&gate, &wall, &cart, &farmer}) o->setActive(true);
  thrower.invokeRepeating("Fail", 0.25, 0.25);

  const int kFrames = 600;  // ten seconds
  for (int i = 0; i < kFrames; ++i) {
    if (i == 100) button.click();
    if (i == 110) pad.pressBegin();
    if (i == 120) pad.pressEnd();
    if (i == 300) cart.setActive(false);
    if (i == 310) cart.setActive(true);
    frames(1);
  }
  cart.destroy();
  frames(1);

  // The rest of the scene never noticed.
  EXPECT_EQ(steady.frames, kFrames + 1);
  EXPECT_EQ(steady.lateFrames, kFrames + 1);
  EXPECT_EQ(steady.ticks, 20);

  // Every failure that is no flood is there each time it happened, with its
  // class and operation (shown twice, disabled twice, the delayed call every
  // quarter second).
  struct Seen {
    const char* line;
    long count;
  } seen[] = {
      {"Thrower.onCreate: onCreate failed", 1}, {"Thrower.onEnable: onEnable failed", 2},
      {"Thrower.onStart: onStart failed", 1}, {"Thrower.Fail: Fail failed", 40},
      {"Thrower.onTriggerEnter: onTriggerEnter failed", 1}, {"Thrower.onTriggerLeave: onTriggerLeave failed", 1},
      {"Thrower.onCollisionBegin: onCollisionBegin failed", 2}, {"Thrower.onPressBegin: onPressBegin failed", 1},
      {"Thrower.onPressEnd: onPressEnd failed", 1}, {"Thrower.onDisable: onDisable failed", 2},
      {"Thrower.onDestroy: unknown exception", 1}, {"Button.click: Fail failed", 1},
  };
  for (const auto& s : seen) EXPECT_EQ(std::count(errors.begin(), errors.end(), s.line), s.count) << s.line;
  auto late = linesOf("Thrower.onLateFrame: ");
  ASSERT_FALSE(late.empty());
  EXPECT_EQ(late[0].rfind("Thrower.onLateFrame: empty reference to Object", 0), 0u) << late[0];

  // Failures of every frame are folded: ten lines a second, then the count
  // of the rest of that second.
  for (const char* hook : {"Thrower.onFrame: ", "Thrower.onLateFrame: "}) {
    auto got = linesOf(hook);
    ASSERT_GE(got.size(), 11u) << hook;
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(got[i], got[0]) << hook;
    EXPECT_EQ(got[10], got[0] + " (50 more held within one second)");
    EXPECT_LE(got.size(), 11u * 11) << hook << ": at most ten lines and a count a second";
  }
  EXPECT_GT(engine.log().foldedRepeats(), 2 * 450) << "about 590 frames of onFrame and onLateFrame failures";
  EXPECT_LT(errors.size(), 300u) << "no flood: about 1180 failures of every frame";

  // The trace has the same lines as the log, one record each.
  trace.flush();
  std::ifstream in(tracePath);
  std::vector<std::string> traced;
  for (std::string l; std::getline(in, l);) {
    auto j = nlohmann::json::parse(l);
    if (j["kind"] == "log" && j["level"] == "error") traced.push_back(j["text"]);
  }
  EXPECT_EQ(traced, errors);
}

// A hook that throws is not run again: create, enable and start once each.
TEST_F(EngineGuard, AFailedHookDoesNotRepeatTheLifecycle) {
  Object& o = engine.createObject("Cart", nullptr, false);
  o.add<Thrower>();
  o.setActive(true);
  frames(3);
  EXPECT_EQ(linesOf("Thrower.onCreate: ").size(), 1u);
  EXPECT_EQ(linesOf("Thrower.onEnable: ").size(), 1u);
  EXPECT_EQ(linesOf("Thrower.onStart: ").size(), 1u);
  EXPECT_EQ(linesOf("Thrower.onFrame: ").size(), 3u) << "three frames, three lines: no flood";
}

}  // namespace

// Engine invariants: a bug in the engine stops a debug or test build at once
// with a line naming what broke, instead of a frame run out of order.
#include <gtest/gtest.h>

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

using namespace farm;

namespace {

class NestedStepper : public Behaviour {
 public:
  void onFrame() override { engine().step(1.0 / 60); }
};

struct Bound {
  Bound() { Bind<NestedStepper>("NestedStepper"); }
};

}  // namespace

class InvariantsDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef FARM_ASSERTS
    GTEST_SKIP() << "engine invariants are checked only where FARM_ASSERTS is on";
#endif
    static Bound bound;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(InvariantsDeathTest, AFrameSteppedFromInsideAFrameStops) {
  EXPECT_DEATH(
      {
        Engine e;
        e.createObject("stepper").add<NestedStepper>();
        e.step(1.0 / 60);
      },
      "engine invariant broken: Engine::step called from inside a frame");
}

TEST_F(InvariantsDeathTest, ARigidBodyRegisteredTwiceStops) {
  EXPECT_DEATH(
      {
        Engine e;
        RigidBody& b = e.createObject("body").add<RigidBody>();
        e.physics().bodyAdded(b);
      },
      "engine invariant broken: a rigid body registered with the physics world twice");
}

TEST_F(InvariantsDeathTest, ARigidBodyTheWorldDoesNotHoldStops) {
  EXPECT_DEATH(
      {
        Engine e;
        RigidBody& b = e.createObject("body").add<RigidBody>();
        e.physics().bodyRemoved(b);
        e.physics().bodyRemoved(b);
      },
      "engine invariant broken: a rigid body removed that the physics world did not hold");
}

// The engine's own use stays inside the invariants: a frame stepped after a
// frame, and a body made and destroyed with its object.
TEST(Invariants, OrdinaryFramesAndBodiesKeepThem) {
  Engine e;
  Object& o = e.createObject("body");
  o.add<RigidBody>();
  e.step(1.0 / 60);
  e.destroy(&o);
  e.step(1.0 / 60);
  EXPECT_EQ(e.objectCount(), 0u);
}

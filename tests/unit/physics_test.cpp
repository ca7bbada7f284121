// Physics step: trigger and collision events, what hiding and moving do to
// contacts, push-out of solids, integration, and grid against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"

using namespace farm;

namespace {

// Records every contact event as "label enter|leave|hit other".
class ContactRecorder : public Behaviour {
 public:
  // Starts each line this recorder writes. The listen helper fills it with the object's name
  // unless the test gives another, which tells apart two recorders on one object.
  std::string label;
  // Not owned. While it is null nothing is recorded, but react still runs, so a recorder can serve
  // purely as a reaction.
  std::vector<std::string>* out = nullptr;
  std::function<void(const std::string&, Object&)> react;  // runs after recording
  void onTriggerEnter(Object& other) override { record("enter", other); }
  void onTriggerLeave(Object& other) override { record("leave", other); }
  void onCollisionBegin(Object& other) override { record("hit", other); }

 private:
  // All three hooks end here. The line is pushed before react runs, so an event whose reaction
  // throws or destroys something is still in the list. The other object is written by its name,
  // not by its recorder's label.
  void record(const std::string& what, Object& other) {
    if (out) out->push_back(label + " " + what + " " + other.name());
    if (react) react(what, other);
  }
};

// The static local makes the registration run once per process, however many tests and fixtures
// call this. ContactRecorder is bound next to the platform and game types because the tests add it
// to objects like any other component.
void bindOnce() {
  static const bool done = [] {
    registerPlatformTypes();
    registerGameTypes();
    Bind<ContactRecorder>("ContactRecorder").field("label", &ContactRecorder::label);
    return true;
  }();
  (void)done;
}

enum class Shape { Box, Sphere };

// Common ground for the tests. GoogleTest builds a new fixture for each test, so the engine, its
// contacts, its settings such as cellSize and the recorded events all start afresh. The usual
// order is to build hidden objects, attach recorders, show the objects, step, then compare the
// event list.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bindOnce();
    // Only messages at Error level are kept, so a test can demand an exact number of errors
    // without counting ordinary log lines.
    engine.log().addListener([this](LogLevel l, const std::string& t) {
      if (l == LogLevel::Error) errors.push_back(t);
    });
  }

  // A hidden object with a collider (1 unit box or 0.5 radius sphere unless sized).
  Object& collider(const std::string& name, Vec3 pos, bool trigger, Shape shape = Shape::Box,
                   Vec3 size = {1, 1, 1}, Object* parent = nullptr) {
    // Created hidden so that size, trigger flag, body and recorders are all in place before the
    // object first takes part in a step. The caller must call setActive(true), or no contact will
    // ever come from it.
    Object& o = engine.createObject(name, parent, false);
    o.setLocalPosition(pos);
    if (shape == Shape::Box) {
      auto& c = o.add<BoxCollider>();
      c.size = size;
      c.isTrigger = trigger;
    } else {
      auto& c = o.add<SphereCollider>();
      // For a sphere only size.x counts, read as the diameter: {0.4, 0.4, 0.4} gives radius 0.2,
      // and the default size gives 0.5.
      c.radius = size.x * 0.5f;
      c.isTrigger = trigger;
    }
    return o;
  }
  // Adds one more recorder on each call, so an object may carry several. All of them write into
  // the same list, which therefore also shows the order of events across objects. The returned
  // reference lets a test set react or disable the recorder.
  ContactRecorder& listen(Object& o, const std::string& label = "") {
    auto& r = o.add<ContactRecorder>();
    r.label = label.empty() ? o.name() : label;
    r.out = &events;
    return r;
  }
  // Steps of a fixed 1/60 s, so distances can be worked out by hand: a speed of 6 covers 0.1 units
  // per frame, and 60 frames are one second.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(1.0 / 60);
  }
  // Counts lines equal to the whole text, label and other name included; a part of a line does not
  // match.
  size_t count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }

  Engine engine;
  std::vector<std::string> events, errors;
};

// ---------------------------------------------------------------- passes

struct PassCase {
  // Also becomes the last part of the test's name, so it must be unique within the suite and hold
  // only letters, digits and underscores.
  const char* name;
  Shape mover, gate;
  // One of the two is true in each case below. One trigger in the pair is enough to turn the
  // contact into enter and leave and to let the body pass.
  bool moverIsTrigger, gateIsTrigger;
  Vec3 gateRotation;  // Euler degrees
};

// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class TriggerPass : public PhysicsTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(TriggerPass, EnterAndLeaveFireOnceEachOnBothSides) {
  const PassCase& p = GetParam();
  Object& cart = collider("Cart", {-5, 0, 0}, p.moverIsTrigger, p.mover);
  auto& body = cart.add<RigidBody>();
  // At 0.1 units per frame the cart goes from x = -5 to 0 in 50 frames and to 7 after 70 more.
  // With an unturned gate of half width 1 and a cart of half width 0.5, they overlap from about x
  // = -1.5 to 1.5.
  body.velocity = {6, 0, 0};
  Object& gate = collider("Gate", {0, 0, 0}, p.gateIsTrigger, p.gate, {2, 2, 2});
  gate.setLocalEulerAngles(p.gateRotation);
  listen(cart);
  listen(gate);
  cart.setActive(true);
  gate.setActive(true);

  frames(50);  // at the gate's centre
  // Comparing the whole list also proves that the frames spent inside the gate added no further
  // enter. Both sides are told, yet the pair counts as a single contact.
  EXPECT_EQ(events, (std::vector<std::string>{"Cart enter Gate", "Gate enter Cart"}));
  EXPECT_EQ(engine.physics().stats().contacts, 1u);
  frames(70);  // well past it
  EXPECT_EQ(events, (std::vector<std::string>{"Cart enter Gate", "Gate enter Cart", "Cart leave Gate",
                                              "Gate leave Cart"}));
  EXPECT_EQ(engine.physics().stats().contacts, 0u);
  EXPECT_NEAR(body.velocity.x, 6.0f, 1e-5f) << "a trigger does not stop the body";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TriggerPass,
    ::testing::Values(PassCase{"BoxThroughBox", Shape::Box, Shape::Box, false, true, {}},
                      PassCase{"SphereThroughBox", Shape::Sphere, Shape::Box, false, true, {}},
                      PassCase{"BoxThroughSphere", Shape::Box, Shape::Sphere, false, true, {}},
                      PassCase{"SphereThroughSphere", Shape::Sphere, Shape::Sphere, false, true, {}},
                      PassCase{"BoxThroughTurnedBox", Shape::Box, Shape::Box, false, true, {30, 45, 10}},
                      PassCase{"TriggerBodyThroughSolid", Shape::Box, Shape::Box, true, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Shapes whose bounds overlap: only the true volumes decide.
struct OverlapCase {
  const char* name;
  Shape moverShape;
  float moverSize;  // box edge or sphere diameter
  // Position and rotation put the mover where its world bounds meet the gate's in every case,
  // including those that expect no contact.
  Vec3 moverRotation, moverPosition;
  Shape gateShape;
  Vec3 gateSize, gateRotation;
  bool touches;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class Overlap : public PhysicsTest, public ::testing::WithParamInterface<OverlapCase> {};

// Only the mover has a recorder, so a touch gives exactly one event and a miss gives none.
TEST_P(Overlap, TrueVolumesDecide) {
  const OverlapCase& p = GetParam();
  float m = p.moverSize;
  Object& mover = collider("Mover", p.moverPosition, false, p.moverShape, {m, m, m});
  mover.setLocalEulerAngles(p.moverRotation);
  // Without a body on one side the pair would be two statics, which are not tested, and the
  // touching cases would fail.
  mover.add<RigidBody>();
  Object& gate = collider("Gate", {0, 0, 0}, true, p.gateShape, p.gateSize);
  gate.setLocalEulerAngles(p.gateRotation);
  listen(mover);
  mover.setActive(true);
  gate.setActive(true);
  // Guards the meaning of the negative cases: if the bounds were already apart, a missing event
  // would say nothing about the exact shape test.
  ASSERT_TRUE(mover.get<Collider>()->worldBounds().overlaps(gate.get<Collider>()->worldBounds()));
  frames(1);
  EXPECT_EQ(events.size(), p.touches ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Overlap,
    ::testing::Values(
        // A thin plank turned 45 degrees: its long axis runs along x = -z.
        OverlapCase{"BesideTurnedPlank", Shape::Sphere, 0.4f, {}, {1.2f, 0, 1.2f}, Shape::Box, {4, 1, 0.2f}, {0, 45, 0}, false},
        OverlapCase{"OnTurnedPlank", Shape::Sphere, 0.4f, {}, {1.2f, 0, -1.2f}, Shape::Box, {4, 1, 0.2f}, {0, 45, 0}, true},
        // Two turned cubes that only an edge-to-edge axis separates.
        OverlapCase{"CubeEdgesApart", Shape::Box, 1, {0, 45, 0}, {1.04f, 1.04f, 0.64f}, Shape::Box, {1, 1, 1}, {45, 0, 0}, false},
        OverlapCase{"CubeEdgesCrossing", Shape::Box, 1, {0, 45, 0}, {0.7f, 0.7f, 0.4f}, Shape::Box, {1, 1, 1}, {45, 0, 0}, true},
        OverlapCase{"SphereOffCubeCorner", Shape::Sphere, 1, {}, {0.9f, 0.9f, 0}, Shape::Box, {1, 1, 1}, {}, false},
        OverlapCase{"SphereOnCubeCorner", Shape::Sphere, 1, {}, {0.8f, 0.8f, 0}, Shape::Box, {1, 1, 1}, {}, true},
        OverlapCase{"CubeOffSphere", Shape::Box, 1, {}, {0.9f, 0.9f, 0}, Shape::Sphere, {1, 1, 1}, {}, false},
        OverlapCase{"SpheresApart", Shape::Sphere, 1, {}, {0.8f, 0.8f, 0}, Shape::Sphere, {1, 1, 1}, {}, false},
        OverlapCase{"SpheresTouching", Shape::Sphere, 1, {}, {0.6f, 0.6f, 0}, Shape::Sphere, {1, 1, 1}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Both scales are needed for the touch. The pad's half width becomes 2.5, so it spans from x =
// 0.5, and the ball's radius 0.2 becomes 0.6. The overlap is only 0.1: an unscaled pad would begin
// at 2.5, and a ball scaled by its x axis alone would end at 0.2.
TEST_F(PhysicsTest, ScaledObjectsScaleTheirColliders) {
  Object& pad = collider("Pad", {3, 0, 0}, true);
  pad.setLocalScale({5, 1, 1});  // reaches x 0.5
  Object& ball = collider("Ball", {0, 0, 0}, false, Shape::Sphere, {0.4f, 0.4f, 0.4f});
  ball.setLocalScale({1, 1, 3});  // radius 0.6 by the largest axis
  ball.add<RigidBody>();
  listen(ball);
  pad.setActive(true);
  ball.setActive(true);
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Ball enter Pad"}));
}

// ---------------------------------------------------------------- who hears

// Colliders and bodies are found by their type record rather than a cast of
// every component: the first live one in component order, before and after
// their classes register again (each run registers them).
TEST_F(PhysicsTest, CollidersAndBodiesAreFoundInComponentOrderAcrossRegistrations) {
  Object& o = engine.createObject("Cart", nullptr, false);
  auto& sphere = o.add<SphereCollider>();
  auto& first = o.add<BoxCollider>();
  auto& second = o.add<BoxCollider>();
  // Asked once before the body exists, so that a remembered miss would show up as a failure when
  // the body is looked up after being added.
  EXPECT_EQ(o.get<RigidBody>(), nullptr);
  auto& body = o.add<RigidBody>();
  // The type record must keep its address when the classes register again, since live components
  // go on pointing to it.
  const TypeInfo* boxType = first.type();
  for (int registration = 0; registration < 2; ++registration) {
    SCOPED_TRACE(registration ? "registered again" : "as registered");
    EXPECT_EQ(o.get<SphereCollider>(), &sphere);
    EXPECT_EQ(o.get<BoxCollider>(), &first);
    EXPECT_EQ(o.get<RigidBody>(), &body);
    EXPECT_EQ(first.type(), boxType);
    EXPECT_EQ(first.typeName(), "BoxCollider");
    // Runs at the end of the pass, so the first pass checks the state before this call and the
    // second pass the state after it.
    registerPlatformTypes();
  }
  first.destroy();  // gone for lookups at once, removed at the end of the frame
  EXPECT_EQ(o.get<BoxCollider>(), &second);
  frames(1);
  // Asked again after the frame has removed the destroyed box for good: the removal must not
  // disturb the lookup of the one behind it.
  EXPECT_EQ(o.get<BoxCollider>(), &second);
  // The search in parents begins with the object itself; the cart has no parent and still finds
  // its own body.
  EXPECT_EQ(o.getInParents<RigidBody>(), &body);
}

// The tractor has a body but no collider, and the hitch has a collider but no body. A contact of
// the hitch is heard by recorders on both objects, while the sack is told of the tractor, the
// object that holds the body. Both colliders are triggers, so two triggers do make a contact.
TEST_F(PhysicsTest, ChildColliderReportsToItsBodysBehaviours) {
  Object& tractor = engine.createObject("Tractor", nullptr, false);
  tractor.add<RigidBody>();
  listen(tractor);
  // The local offset below a tractor at the origin gives the world position {0, 0, 2}, right on
  // the sack.
  Object& hitch = collider("Hitch", {0, 0, 2}, true, Shape::Box, {1, 1, 1}, &tractor);
  listen(hitch);
  Object& sack = collider("Sack", {0, 0, 2}, true);
  listen(sack);
  tractor.setActive(true);
  hitch.setActive(true);
  sack.setActive(true);

  frames(1);
  // Sorted because this test is about who hears the contact, not in which order.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"Hitch enter Sack", "Sack enter Tractor", "Tractor enter Sack"}));
  // With a body above it a collider reports as the body's object; without one, as its own object.
  EXPECT_EQ(&hitch.get<BoxCollider>()->reportingObject(), &tractor);
  EXPECT_EQ(&sack.get<BoxCollider>()->reportingObject(), &sack);
}

// All three parts overlap, and cart and wheel are both solid. Were they treated as separate
// bodies, they would push each other apart and the cart would drift from the origin.
TEST_F(PhysicsTest, CollidersOfOneBodyNeverTouchEachOther) {
  Object& cart = collider("Cart", {0, 0, 0}, false);
  cart.add<RigidBody>();
  Object& load = collider("Load", {0, 0.2f, 0}, true, Shape::Box, {1, 1, 1}, &cart);
  Object& wheel = collider("Wheel", {0.3f, 0, 0}, false, Shape::Sphere, {1, 1, 1}, &cart);
  listen(cart);
  listen(load);
  listen(wheel);
  cart.setActive(true);
  load.setActive(true);
  wheel.setActive(true);
  frames(3);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(engine.physics().stats().contacts, 0u);
  EXPECT_EQ(cart.position(), (Vec3{0, 0, 0})) << "no push-out between parts of one body";
}

// Mixes trigger with trigger and trigger with solid. The zero in pairsTested shows that such pairs
// are not even examined, which is what keeps a large field of statics cheap.
TEST_F(PhysicsTest, TwoStaticsNeverContact) {
  Object& field = collider("Field", {0, 0, 0}, true, Shape::Box, {10, 1, 10});
  Object& patch = collider("Patch", {1, 0, 1}, true);
  Object& fence = collider("Fence", {0, 0, 0}, false, Shape::Sphere, {3, 3, 3});
  for (Object* o : {&field, &patch, &fence}) {
    listen(*o);
    o->setActive(true);
  }
  frames(3);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(engine.physics().stats().contacts, 0u);
  EXPECT_EQ(engine.physics().stats().pairsTested, 0u);
}

TEST_F(PhysicsTest, HiddenOrDisabledBehavioursHearNothingButTheOthersDo) {
  Object& cart = collider("Cart", {0, 0, 0}, false);
  cart.add<RigidBody>();
  listen(cart, "heard");
  // A second recorder on the same object, labelled differently, so the list shows that being
  // disabled silences one behaviour and not its neighbours.
  listen(cart, "disabled").setEnabled(false);
  Object& gate = collider("Gate", {0, 0, 0}, true);
  // Added before the gate's ordinary recorder and without an output list: it only throws, from
  // inside onTriggerEnter. The recorder added after it must still get its event, and the log must
  // name both the hook and the exception's text.
  gate.add<ContactRecorder>().react = [](const std::string&, Object&) { throw std::runtime_error("broken gate"); };
  listen(gate);
  cart.setActive(true);
  gate.setActive(true);
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"heard enter Gate", "Gate enter Cart"}));
  ASSERT_EQ(errors.size(), 1u) << "a throwing hook is logged and the others still run";
  EXPECT_NE(errors[0].find("onTriggerEnter"), std::string::npos);
  EXPECT_NE(errors[0].find("broken gate"), std::string::npos);
}

// ---------------------------------------------------------------- contacts that end quietly

struct QuietEndCase {
  const char* name;
  // Functions rather than objects, because the cases are built before any fixture or engine
  // exists. Each receives the objects of the running test.
  std::function<void(Object& cart, Object& gate)> end;   // ends the contact without a leave
  std::function<void(Object& cart, Object& gate)> back;  // undoes it while still overlapping
};

void PrintTo(const QuietEndCase& c, std::ostream* os) { *os << c.name; }

class QuietEnd : public PhysicsTest, public ::testing::WithParamInterface<QuietEndCase> {};

// Unlike moving apart, hiding or disabling a side drops the contact without any leave. Game code
// that counts enters against leaves must therefore do its own clearing when something is hidden.
TEST_P(QuietEnd, EndsWithoutLeaveAndComesBackWithNewEnter) {
  const QuietEndCase& p = GetParam();
  // Parent of the gate, there for the case that hides the trigger through its parent. It is shown
  // from the start so that the other cases are not affected by it.
  Object& holder = engine.createObject("Holder", nullptr, true);
  Object& cart = collider("Cart", {0, 0, 0}, false);
  cart.add<RigidBody>();
  Object& gate = collider("Gate", {0, 0, 0}, true, Shape::Box, {1, 1, 1}, &holder);
  listen(cart);
  listen(gate);
  cart.setActive(true);
  gate.setActive(true);
  frames(1);
  ASSERT_EQ(events.size(), 2u);
  events.clear();

  p.end(cart, gate);
  // Several frames, so that a leave delivered late would be caught too.
  frames(3);
  EXPECT_TRUE(events.empty()) << "no leave for a contact ended this way";
  EXPECT_EQ(engine.physics().stats().contacts, 0u);

  p.back(cart, gate);
  frames(3);
  EXPECT_EQ(count("Cart enter Gate"), 1u);
  EXPECT_EQ(events.size(), 2u) << "one new enter on each side, nothing else";
}

// The step sees the same overlap before and after, so comparing overlaps alone would find no
// change. The end of the contact has to be noted when the object is hidden or the collider
// disabled; otherwise the new enter would be missing.
TEST_P(QuietEnd, EndAndUndoWithinOneFrameStillGivesNewEnter) {
  const QuietEndCase& p = GetParam();
  Object& holder = engine.createObject("Holder", nullptr, true);
  Object& cart = collider("Cart", {0, 0, 0}, false);
  cart.add<RigidBody>();
  Object& gate = collider("Gate", {0, 0, 0}, true, Shape::Box, {1, 1, 1}, &holder);
  listen(gate);
  cart.setActive(true);
  gate.setActive(true);
  frames(1);
  events.clear();

  p.end(cart, gate);
  p.back(cart, gate);
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Gate enter Cart"}));
}

// Covers both sides of the pair and both levels: switching off a whole object, directly or by its
// parent, and switching off just the collider component.
INSTANTIATE_TEST_SUITE_P(
    Ways, QuietEnd,
    ::testing::Values(
        QuietEndCase{"HideTrigger", [](Object&, Object& g) { g.setActive(false); },
                     [](Object&, Object& g) { g.setActive(true); }},
        QuietEndCase{"HideTriggersParent", [](Object&, Object& g) { g.parent()->setActive(false); },
                     [](Object&, Object& g) { g.parent()->setActive(true); }},
        QuietEndCase{"HideBody", [](Object& c, Object&) { c.setActive(false); },
                     [](Object& c, Object&) { c.setActive(true); }},
        QuietEndCase{"DisableTriggerCollider", [](Object&, Object& g) { g.get<BoxCollider>()->setEnabled(false); },
                     [](Object&, Object& g) { g.get<BoxCollider>()->setEnabled(true); }},
        QuietEndCase{"DisableBodyCollider", [](Object& c, Object&) { c.get<BoxCollider>()->setEnabled(false); },
                     [](Object& c, Object&) { c.get<BoxCollider>()->setEnabled(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Two kinds of destruction at once: the sack goes with its whole object, while the patch loses
// only its collider and lives on. Neither may produce a leave.
TEST_F(PhysicsTest, DestroyedColliderDropsItsContactsSilently) {
  Object& cart = collider("Cart", {0, 0, 0}, false);
  cart.add<RigidBody>();
  listen(cart);
  Object& sack = collider("Sack", {0, 0, 0}, true);
  Object& patch = collider("Patch", {0.2f, 0, 0}, true);
  cart.setActive(true);
  sack.setActive(true);
  patch.setActive(true);
  frames(1);
  ASSERT_EQ(events.size(), 2u);
  events.clear();

  sack.destroy();
  patch.get<BoxCollider>()->destroy();
  frames(3);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(engine.physics().stats().contacts, 0u);
  EXPECT_EQ(patch.get<BoxCollider>(), nullptr);
}

// Leaves are gathered for the whole step and then delivered one by one, so a hook can destroy an
// object named in one still waiting. That one must be dropped, since its receiver would be handed
// an object already destroyed.
TEST_F(PhysicsTest, LeaveNamingAnObjectDestroyedMeanwhileIsNotDelivered) {
  // The cart leaves two gates in one step; its reaction to the first destroys the second.
  Object& cart = collider("Cart", {0, 0, 0}, false);
  auto& body = cart.add<RigidBody>();
  Object& first = collider("A", {0, 0, 0}, true);
  Object& second = collider("B", {0, 0.3f, 0}, true);
  listen(cart).react = [&](const std::string& what, Object& other) {
    // The reaction runs for the two enters as well, hence the test for "leave"; without it B would
    // not survive until the step under test.
    if (what == "leave" && &other == &first) second.destroy();
  };
  cart.setActive(true);
  first.setActive(true);
  second.setActive(true);
  frames(1);
  events.clear();

  body.velocity = {600, 0, 0};  // 10 units in one step
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Cart leave A"}));
  EXPECT_TRUE(errors.empty());
}

// ---------------------------------------------------------------- moves

TEST_F(PhysicsTest, TeleportIsSeenByTheNextStep) {
  Object& cart = collider("Cart", {50, 0, 0}, false);
  cart.add<RigidBody>();
  Object& gate = collider("Gate", {0, 0, 0}, true);
  listen(gate);
  cart.setActive(true);
  gate.setActive(true);
  frames(1);
  EXPECT_TRUE(events.empty());

  cart.setPosition({0, 0, 0});
  EXPECT_TRUE(events.empty()) << "nothing happens before the step";
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Gate enter Cart"}));
  cart.setPosition({-50, 0, 0});
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Gate enter Cart", "Gate leave Cart"}));
}

struct MoveCase {
  const char* name;
  bool moveParent;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MovedStatic : public PhysicsTest, public ::testing::WithParamInterface<MoveCase> {};

// A static does not move by itself, so the step has to learn that its place changed, also when
// only a parent was moved.
TEST_P(MovedStatic, IsFoundAtItsNewPlace) {
  Object& row = engine.createObject("Row", nullptr, true);
  Object& cart = collider("Cart", {0, 0, 0}, false);
  cart.add<RigidBody>();
  listen(cart);
  Object& checkpoint = collider("Checkpoint", {40, 0, 0}, true, Shape::Box, {1, 1, 1}, &row);
  cart.setActive(true);
  checkpoint.setActive(true);
  // The checkpoint is first stepped at its old place, 40 units off, so the later contact can only
  // come from the move being noticed.
  frames(2);
  EXPECT_TRUE(events.empty());

  Object& moved = GetParam().moveParent ? row : checkpoint;
  // Either way the checkpoint lands on the cart: moved itself, it goes to the origin; through its
  // parent, the row at -40 plus the local 40 gives 0.
  moved.setPosition(GetParam().moveParent ? Vec3{-40, 0, 0} : Vec3{0, 0, 0});
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Cart enter Checkpoint"}));
  // Takes the checkpoint to {0, 0, 40} or, through the row, to {40, 0, 40}. Both are clear of the
  // cart.
  moved.setPosition({0, 0, 40});
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Cart enter Checkpoint", "Cart leave Checkpoint"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, MovedStatic,
                         ::testing::Values(MoveCase{"Itself", false}, MoveCase{"ItsParent", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ColliderJoinsABodyAddedLater) {
  Object& plough = collider("Plough", {0, 0, 0}, true);
  Object& gate = collider("Gate", {0, 0, 0}, true);
  listen(gate);
  plough.setActive(true);
  gate.setActive(true);
  frames(1);
  EXPECT_TRUE(events.empty()) << "two statics";

  // Added to an object already shown and stepped as a static: its collider must change sides
  // without being hidden and shown again.
  plough.add<RigidBody>();
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Gate enter Plough"}));
  // Both sides are statics again, and such pairs make no contacts. The pair ends without a leave
  // although the two still overlap.
  plough.get<RigidBody>()->destroy();
  frames(2);
  EXPECT_EQ(engine.physics().stats().contacts, 0u) << "static again: the contact ends quietly";
  EXPECT_EQ(events.size(), 1u);
}

// A hidden collider of a moving body is never measured, yet leaving the body
// with the part that holds it must still file it as a static: the arm holding
// it is taken from the body while it is hidden, then it is shown where the
// body stands and the body enters it. Once for a collider there from the
// start, once for one added to a part never measured.
TEST_F(PhysicsTest, AHiddenColliderThatLeavesItsBodyIsFiledAsAStatic) {
  for (bool addedLater : {false, true}) {
    SCOPED_TRACE(addedLater ? "collider added to an unmeasured part" : "collider there from the start");
    events.clear();
    Object& cart = collider("Cart", {0, 0, 0}, false, Shape::Box, {0.5f, 0.5f, 0.5f});
    auto& body = cart.add<RigidBody>();
    listen(cart);
    cart.setActive(true);
    Object& arm = engine.createObject("Arm", &cart);
    Object& scoop = addedLater ? engine.createObject("Scoop", &arm, false)
                               : collider("Scoop", {0, 0, 2}, true, Shape::Box, {1, 1, 1}, &arm);
    if (addedLater) {
      // A step before the collider exists, so that it is added to an object the engine has already
      // run with.
      frames(1);
      scoop.setLocalPosition({0, 0, 2});
      scoop.add<BoxCollider>().isTrigger = true;
    }
    // Ten frames at 0.1 units move the cart, and with it the hidden scoop, one unit along x.
    body.velocity = {6, 0, 0};
    frames(10);  // the cart drives: its hidden scoop is marked moved, never measured
    body.velocity = {};
    frames(1);
    arm.detach();
    // The scoop sits 2 units along z from the arm, so placing the arm 2 units back puts the scoop
    // exactly on the cart. The cart was stopped before, so it is still there when the scoop is
    // shown.
    arm.setPosition(cart.position() - Vec3{0, 0, 2});
    scoop.setActive(true);
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"Cart enter Scoop"}));
    // Clears the stage for the second round, which builds objects of the same names in the same
    // engine.
    cart.destroy();
    arm.destroy();
    frames(1);
  }
}

// ---------------------------------------------------------------- solids

TEST_F(PhysicsTest, SolidPushesOutStopsMotionIntoItAndBeginsOnce) {
  Object& wall = collider("Wall", {3.1f, 0, 0}, false, Shape::Box, {2.2f, 4, 4});  // face at x = 2
  listen(wall);
  Object& cart = collider("Cart", {0, 0, 0}, false);
  auto& body = cart.add<RigidBody>();
  listen(cart);
  wall.setActive(true);
  cart.setActive(true);

  for (int i = 0; i < 120; ++i) {
    // Set anew each frame because the step removes the part of the velocity that points into the
    // wall. The z part of 1 carries the cart about 2 units along the face in these 120 frames.
    body.velocity = {8, 0, 1};  // a driver keeps pressing into the wall
    frames(1);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"Cart hit Wall", "Wall hit Cart"}));
  // The face at x = 2 less the cart's half width of 0.5.
  EXPECT_NEAR(cart.position().x, 1.5f, 1e-4f) << "pushed out to the face";
  EXPECT_FLOAT_EQ(body.velocity.x, 0.0f) << "motion into the wall is removed";
  EXPECT_FLOAT_EQ(body.velocity.z, 1.0f) << "sliding along it is kept";
  EXPECT_GT(cart.position().z, 1.0f);

  body.velocity = {0, 0, 0};
  frames(10);  // resting against the face
  body.velocity = {8, 0, 0};
  frames(10);
  // 0.3 / 60 = 0.005 units in a single frame. So small a gap must not end the contact, or a
  // trembling cart would report a new hit again and again.
  body.velocity = {-0.3f, 0, 0};  // a jitter of 5 mm off the face
  frames(1);
  body.velocity = {8, 0, 0};
  frames(10);
  EXPECT_EQ(count("Cart hit Wall"), 1u) << "resting, jittering and pressing again is one collision";

  // 30 frames at 8 / 60 take the cart 4 units away, which does end the contact; 40 frames forward
  // are 5.3 units, enough to meet the wall again.
  body.velocity = {-8, 0, 0};
  frames(30);
  body.velocity = {8, 0, 0};
  frames(40);
  EXPECT_EQ(count("Cart hit Wall"), 2u) << "driving back in is a new collision";
}

struct BodyPairCase {
  const char* name;
  bool leftKinematic, rightKinematic;
  // Unit boxes at 0 and 0.5 overlap by 0.5. Two dynamic bodies take 0.25 each, a dynamic one takes
  // the whole 0.5 when the other is kinematic, and two kinematic ones stay. These are offsets from
  // the starting places, not positions.
  float leftMoves, rightMoves;  // along x, for an overlap of 0.5
};

void PrintTo(const BodyPairCase& c, std::ostream* os) { *os << c.name; }

class BodyPair : public PhysicsTest, public ::testing::WithParamInterface<BodyPairCase> {};

TEST_P(BodyPair, PushApartUnlessKinematic) {
  const BodyPairCase& p = GetParam();
  Object& left = collider("Left", {0, 0, 0}, false);
  auto& lb = left.add<RigidBody>();
  lb.isKinematic = p.leftKinematic;
  Object& right = collider("Right", {0.5f, 0, 0}, false);
  auto& rb = right.add<RigidBody>();
  rb.isKinematic = p.rightKinematic;
  listen(left);
  left.setActive(true);
  right.setActive(true);
  frames(1);
  EXPECT_NEAR(left.position().x, p.leftMoves, 1e-4f);
  EXPECT_NEAR(right.position().x, 0.5f + p.rightMoves, 1e-4f);
  // The hit is reported for all four kinds, also where neither body can be moved.
  EXPECT_EQ(events, (std::vector<std::string>{"Left hit Right"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BodyPair,
                         ::testing::Values(BodyPairCase{"BothDynamic", false, false, -0.25f, 0.25f},
                                           BodyPairCase{"LeftKinematic", true, false, 0.0f, 0.5f},
                                           BodyPairCase{"RightKinematic", false, true, -0.5f, 0.0f},
                                           BodyPairCase{"BothKinematic", true, true, 0.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, SphereRestsOnTurnedRamp) {
  Object& ramp = collider("Ramp", {0, 0, 0}, false, Shape::Box, {10, 1, 10});
  ramp.setLocalEulerAngles({0, 0, 20});
  // The ball starts sunk into the ramp: its height along the ramp's up axis is 0.6 * cos(20) =
  // 0.56, while resting on top needs 1.0. One step must make up the whole difference.
  Object& ball = collider("Ball", {0, 0.6f, 0}, false, Shape::Sphere, {1, 1, 1});
  ball.add<RigidBody>();
  ramp.setActive(true);
  ball.setActive(true);
  frames(1);
  // Out along the ramp's up axis, to one radius over its top face.
  Vec3 up = ramp.up();
  // The dot product is the distance from the ramp's centre along its tilted normal: half the
  // thickness plus the ball's radius.
  EXPECT_NEAR(dot(ball.position(), up), 0.5f + 0.5f, 1e-3f);
}

// ---------------------------------------------------------------- integration

struct IntegrateCase {
  const char* name;
  Vec3 velocity;
  float drag, mass;
  Vec3 force;
  bool kinematic;
  int steps;
  // Worked out by hand and compared with the body directly. The loop in the test supplies only the
  // expected position.
  Vec3 expectVelocity;
};

void PrintTo(const IntegrateCase& c, std::ostream* os) { *os << c.name; }

class Integrate : public PhysicsTest, public ::testing::WithParamInterface<IntegrateCase> {};

TEST_P(Integrate, VelocityDragAndForces) {
  const IntegrateCase& p = GetParam();
  Object& o = engine.createObject("Body", nullptr, false);
  auto& b = o.add<RigidBody>();
  b.velocity = p.velocity;
  b.drag = p.drag;
  b.mass = p.mass;
  b.isKinematic = p.kinematic;
  o.setActive(true);
  Vec3 expectPos{};
  const float dt = 1.0f / 60;
  Vec3 v = p.velocity;
  for (int i = 0; i < p.steps; ++i) {
    // Applied again before each step, since a force acts for one step only. 12 on a mass of 2 adds
    // 0.1 to the speed per frame, which makes 6 after 60; a force that stayed on would give far
    // more.
    b.addForce(p.force);
    frames(1);
    // A kinematic body keeps its velocity value of 5 untouched by drag and force, and its position
    // does not follow it.
    if (!p.kinematic) {
      // The order matters to the result: force first, then drag, then the move with the new
      // velocity. With 10 and drag 20, one step gives 10 / (1 + 20/60) = 7.5 and a move of 0.125,
      // not 0.167.
      v = (v + p.force * (dt / p.mass)) * (1.0f / (1.0f + p.drag * dt));
      expectPos += v * dt;
    }
  }
  EXPECT_NEAR(b.velocity.x, p.expectVelocity.x, 1e-4f);
  EXPECT_NEAR(b.velocity.y, p.expectVelocity.y, 1e-4f);
  EXPECT_NEAR(o.position().x, expectPos.x, 1e-4f);
  EXPECT_NEAR(o.position().y, expectPos.y, 1e-4f);
}

// 10 / (1 + 20/60)^k for the stopped tractor; 6 m/s^2 from a 12 N force on 2 kg.
INSTANTIATE_TEST_SUITE_P(
    Cases, Integrate,
    ::testing::Values(IntegrateCase{"NoDrag", {3, 0, 0}, 0, 1, {}, false, 10, {3, 0, 0}},
                      IntegrateCase{"DragOneStep", {10, 0, 0}, 20, 1, {}, false, 1, {7.5f, 0, 0}},
                      IntegrateCase{"DragTenSteps", {10, 0, 0}, 20, 1, {}, false, 10,
                                    {10.0f * std::pow(0.75f, 10.0f), 0, 0}},
                      IntegrateCase{"ForceOverMass", {}, 0, 2, {0, 12, 0}, false, 60, {0, 6, 0}},
                      IntegrateCase{"KinematicStays", {5, 0, 0}, 20, 1, {0, 12, 0}, true, 10, {5, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// 60 steps make one second, so 90 means degrees per second: a quarter turn about y that leaves the
// forward axis along +x.
TEST_F(PhysicsTest, AngularVelocityTurnsAboutWorldAxes) {
  Object& o = engine.createObject("Mill", nullptr, false);
  o.add<RigidBody>().angularVelocity = {0, 90, 0};
  o.setActive(true);
  frames(60);
  Vec3 f = o.forward();
  EXPECT_NEAR(f.x, 1.0f, 1e-3f);
  EXPECT_NEAR(f.z, 0.0f, 1e-3f);
}

TEST_F(PhysicsTest, HiddenBodyDoesNotMove) {
  Object& o = engine.createObject("Cart", nullptr, false);
  o.add<RigidBody>().velocity = {1, 0, 0};
  // The object was not shown. Were it stepped all the same, it would be at x = 0.167 by now.
  frames(10);
  EXPECT_EQ(o.position(), (Vec3{0, 0, 0}));
}

// ---------------------------------------------------------------- broadphase

// The same random field in two engines, one with the grid and one brute force:
// every step must report the same events and contacts.
struct Field {
  Engine engine;
  std::vector<std::string> events;
  std::vector<RigidBody*> bodies;
};

// Everything comes from one generator, so the same seed gives the same field in both engines. Each
// draw shifts all the later ones: adding, removing or reordering a draw changes the layout for
// every following object.
void buildField(Field& f, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-20, 20), size(0.3f, 3), angle(0, 360), unit(0, 1);
  auto add = [&](const std::string& name, bool body) {
    Object& o = f.engine.createObject(name, nullptr, false);
    // Height is squeezed to -2..2 while x and z span 40 units, which keeps the objects in one
    // layer where they actually meet.
    o.setLocalPosition({pos(rng), pos(rng) * 0.1f, pos(rng)});
    o.setLocalEulerAngles({angle(rng) * 0.1f, angle(rng), 0});
    bool trigger = unit(rng) < (body ? 0.3f : 0.7f);
    if (unit(rng) < 0.5f) {
      auto& c = o.add<BoxCollider>();
      c.size = {size(rng), size(rng), size(rng)};
      c.isTrigger = trigger;
    } else {
      auto& c = o.add<SphereCollider>();
      c.radius = size(rng) * 0.5f;
      c.isTrigger = trigger;
    }
    auto& r = o.add<ContactRecorder>();
    r.label = name;
    // Points into the Field, so the Field must stay where it is for as long as its engine steps.
    r.out = &f.events;
    if (body) {
      auto& b = o.add<RigidBody>();
      b.velocity = {pos(rng) * 0.5f, 0, pos(rng) * 0.5f};
      b.isKinematic = unit(rng) < 0.2f;
      f.bodies.push_back(&b);
    }
    return &o;
  };
  // Appended, not "s" + to_string(i): GCC 12 at -O3 warns falsely (-Wrestrict) on that.
  auto named = [](const char* prefix, int i) {
    std::string n = prefix;
    n += std::to_string(i);
    return n;
  };
  std::vector<Object*> all;
  for (int i = 0; i < 300; ++i) all.push_back(add(named("s", i), false));
  // Done while the objects are still hidden, so they are large from the first step on. Draws from
  // the generator are not involved, and the rest of the layout stays the same.
  for (int i = 0; i < 3; ++i) {  // statics far larger than a cell
    Object* big = all[static_cast<size_t>(i)];
    if (auto* c = big->get<BoxCollider>()) c->size = {30, 1, 30};
    else big->get<SphereCollider>()->radius = 15;
  }
  for (int i = 0; i < 12; ++i) all.push_back(add(named("b", i), true));
  for (Object* o : all) o->setActive(true);
}

// Not based on PhysicsTest, because it needs two engines side by side; it therefore has to call
// bindOnce itself. The parameter is the grid's cell size.
class GridAgrees : public ::testing::TestWithParam<float> {};

TEST_P(GridAgrees, WithBruteForceOnARandomField) {
  bindOnce();
  Field brute, grid;
  buildField(brute, 7);
  brute.engine.physics().bruteForce = true;
  buildField(grid, 7);
  grid.engine.physics().cellSize = GetParam();
  size_t contactsSeen = 0;
  for (int step = 0; step < 90; ++step) {
    if (step == 45)  // a static moves mid-run and must be re-binned
      for (Field* f : {&brute, &grid}) f->engine.findByName("s10")->setPosition({0, 0, 0});
    brute.engine.step(1.0 / 30);
    grid.engine.step(1.0 / 30);
    // Compares the full lists, so the order of events must agree too, not just which ones
    // occurred. It stops at the first step that differs, since everything after that would differ
    // as a consequence.
    ASSERT_EQ(grid.events, brute.events) << "step " << step;
    ASSERT_EQ(grid.engine.physics().stats().contacts, brute.engine.physics().stats().contacts);
    // Summed over the steps, so a lasting contact counts again in each. The checks after the loop
    // keep the test from passing on a field where nothing touches.
    contactsSeen += grid.engine.physics().stats().contacts;
  }
  EXPECT_GT(contactsSeen, 50u) << "the layout must actually make contacts";
  EXPECT_GT(grid.events.size(), 20u);
}

// The field is 40 units wide and most colliders measure 0.3 to 3. The sizes range from cells
// smaller than most colliders, which then span several, to one cell wider than the whole field.
INSTANTIATE_TEST_SUITE_P(CellSizes, GridAgrees, ::testing::Values(0.5f, 4.0f, 50.0f));

TEST_F(PhysicsTest, GridTestsOnlyWhatTheBodyIsNear) {
  // A field of 20 x 20 patch triggers, 2 units apart; the cart sits on one.
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c)
      collider("patch", {r * 2.0f, 0, c * 2.0f}, true).setActive(true);
  // Centred on the patch of row 5, column 5. The half widths 0.25 + 0.5 = 0.75 fall short of the
  // spacing of 2, so no neighbour is touched.
  Object& cart = collider("Cart", {10, 0, 10}, false, Shape::Box, {0.5f, 0.5f, 0.5f});
  cart.add<RigidBody>();
  cart.setActive(true);
  frames(1);
  EXPECT_EQ(engine.physics().stats().contacts, 1u);
  EXPECT_LE(engine.physics().stats().pairsTested, 16u) << "a few cells' worth, not the field";
  // The same scene without the grid: the one body is tested against all 20 * 20 patches, and the
  // contact found stays the same.
  engine.physics().bruteForce = true;
  frames(1);
  EXPECT_EQ(engine.physics().stats().contacts, 1u);
  EXPECT_EQ(engine.physics().stats().pairsTested, 400u);
}

// What a camera keeps out of: the shown solid statics whose bounds meet the
// box, each once, whether filed small, across cells or as oversized.
TEST_F(PhysicsTest, SolidStaticsInABoxAreTheShownSolidsWithoutABody) {
  collider("Trunk", {2, 0, 2}, false).setActive(true);                              // small, in one cell
  collider("Wall", {0, 0, 6}, false, Shape::Box, {30, 3, 1}).setActive(true);      // across several cells
  collider("Hedge", {0, 0, -8}, false, Shape::Box, {600, 3, 1}).setActive(true);   // too long for the grid
  collider("Ball", {-3, 0, 0}, false, Shape::Sphere).setActive(true);
  collider("Patch", {1, 0, 1}, true).setActive(true);                               // a trigger volume
  collider("Hidden", {3, 0, 3}, false);                                             // never shown
  collider("Far", {200, 0, 200}, false).setActive(true);
  // Solid and inside the box, but it has a body, so it is not a static and must be left out.
  Object& cart = collider("Cart", {-1, 0, -1}, false);
  cart.add<RigidBody>();
  cart.setActive(true);
  frames(1);
  std::vector<Collider*> found;
  engine.physics().solidStaticsIn({{-10, -5, -10}, {10, 5, 10}}, found);
  std::vector<std::string> names;
  for (Collider* c : found) names.push_back(c->object().name());
  // Sorted so that the order in which the statics are found does not matter. A collider reported
  // twice, say the wall from two of its cells, would still show as an extra name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ball", "Hedge", "Trunk", "Wall"}));
  found.clear();
  // A box with nothing in it. The far cube starts at 199.5, and the hedge, though it reaches x =
  // 300, stays near z = -8.
  engine.physics().solidStaticsIn({{150, -5, 150}, {160, 5, 160}}, found);
  EXPECT_TRUE(found.empty());
}

TEST_F(PhysicsTest, AStaticIsFiledAnewWhereverItMovesOrGrows) {
  // A patch (small: filed once) moves onto a resting cart and away, then grows
  // wider than a cell (filed in every cell it covers) until it reaches the
  // cart, and shrinks back. Each place it leaves must forget it.
  Object& patch = collider("Patch", {0, 0, 0}, true);
  Object& cart = collider("Cart", {10, 0, 10}, false, Shape::Box, {0.5f, 0.5f, 0.5f});
  cart.add<RigidBody>();
  listen(cart);
  patch.setActive(true);
  cart.setActive(true);
  struct Change {
    Vec3 position, scale;
    // The cart's near edge lies at 9.75. Scaled by 12 the patch reaches 6 and misses it, scaled by
    // 24 it reaches 12 and covers it. A count above the expected one would mean that an old place
    // still holds the patch.
    size_t contacts;
  };
  const Change changes[] = {
      {{10, 0, 10}, {1, 1, 1}, 1},  // onto the cart
      {{0, 0, 0}, {1, 1, 1}, 0},    // back home
      {{0, 0, 0}, {12, 1, 12}, 0},  // wide, still short of the cart
      {{0, 0, 0}, {24, 1, 24}, 1},  // wide enough to reach it
      {{0, 0, 0}, {1, 1, 1}, 0},    // a patch again
      {{10, 0, 10}, {1, 1, 1}, 1},
  };
  // Files the patch at the origin first, so that each change really starts from an earlier place.
  frames(1);
  for (const Change& c : changes) {
    patch.setPosition(c.position);
    patch.setLocalScale(c.scale);
    frames(1);
    EXPECT_EQ(engine.physics().stats().contacts, c.contacts) << "patch at " << c.position.x << " scaled " << c.scale.x;
  }
  EXPECT_EQ(events, (std::vector<std::string>{"Cart enter Patch", "Cart leave Patch", "Cart enter Patch",
                                              "Cart leave Patch", "Cart enter Patch"}));
}

// A trigger below a moved parent is filed anew even when the parent moves
// several times between steps, or is moved while the trigger's world place
// was never read since the last step.
TEST_F(PhysicsTest, ATriggerBelowAMovedParentIsFiledWhereTheParentTakesIt) {
  Object& gate = engine.createObject("Gate", nullptr, false);
  Object& arm = engine.createObject("Arm", &gate);
  Object& beam = collider("Beam", {0, 0, 1}, true, Shape::Box, {1, 1, 1}, &arm);
  // Shown while the gate above it is still hidden; it comes into play only once the gate is shown.
  beam.setActive(true);
  Object& cart = collider("Cart", {30, 0, 1}, false, Shape::Box, {0.5f, 0.5f, 0.5f});
  cart.add<RigidBody>();
  listen(cart);
  gate.setActive(true);
  cart.setActive(true);
  struct Move {
    std::vector<Vec3> gateAt;  // set one after the other before the step
    size_t contacts;
  };
  const Move moves[] = {
      {{{0, 0, 0}}, 0},
      {{{10, 0, 0}, {30, 0, 0}}, 1},  // twice: onto the cart
      {{{0, 0, 0}}, 0},
      {{{20, 0, 0}, {25, 0, 0}, {30, 0, 0}}, 1},
      {{{30, 0, 40}}, 0},
  };
  for (const Move& m : moves) {
    // No step runs between these moves, so only the last place counts: {10, 0, 0} on the way to
    // {30, 0, 0} leaves no trace in the events.
    for (Vec3 at : m.gateAt) gate.setPosition(at);
    frames(1);
    EXPECT_EQ(engine.physics().stats().contacts, m.contacts) << "gate at " << m.gateAt.back().x;
  }
  // A collider added to an object whose world place is not worked out yet,
  // below a parent that then moves.
  Object& post = engine.createObject("Post", &arm);
  post.setLocalPosition({0, 0, 3});
  auto& box = post.add<BoxCollider>();
  box.isTrigger = true;
  // Puts the post at z = -2 + 3 = 1, right on the cart, and the beam at z = -1, clear of it. The
  // one contact can then only be the post's.
  gate.setPosition({30, 0, -2});
  frames(1);
  EXPECT_EQ(engine.physics().stats().contacts, 1u);  // the post, now over the cart
  EXPECT_EQ(events, (std::vector<std::string>{"Cart enter Beam", "Cart leave Beam", "Cart enter Beam",
                                              "Cart leave Beam", "Cart enter Post"}));
}

TEST_F(PhysicsTest, BadCellSizeIsReportedAndReplaced) {
  engine.physics().cellSize = 0;
  Object& cart = collider("Cart", {0, 0, 0}, false);
  cart.add<RigidBody>();
  listen(cart);
  Object& gate = collider("Gate", {0, 0, 0}, true);
  cart.setActive(true);
  gate.setActive(true);
  // One step is enough to report the bad value once, put 4 in its place and still find the contact
  // in the same frame.
  frames(1);
  EXPECT_EQ(engine.physics().cellSize, 4.0f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("cellSize"), std::string::npos);
  EXPECT_EQ(events, (std::vector<std::string>{"Cart enter Gate"}));
}

// ---------------------------------------------------------------- gravity

// A body that uses gravity falls and rests on the ground plane; one that
// does not, or is kinematic, goes where its velocity takes it.
TEST_F(PhysicsTest, BodiesThatUseGravityFallAndRestOnTheGround) {
  struct Case {
    const char* what;
    bool gravity, kinematic;
    float startY, ground;
    // startY and ground are heights. The bodies have no colliders, so what stops them is the
    // ground height itself, and it is their position that comes to rest on it.
    Vec3 velocity;
    float wantY;
  } cases[] = {
      {"dropped from a height", true, false, 3, 0, {}, 0},
      {"thrown upwards: up, then back down", true, false, 0, 0, {0, 2, 0}, 0},
      {"walking on it stays on it", true, false, 0, 0, {1, 0, 0}, 0},
      {"onto a raised ground", true, false, 3, 1.5f, {}, 1.5f},
      {"no gravity: it floats on", false, false, 0, 0, {0, 0.5f, 0}, 1},
      {"kinematic: moved by code only", true, true, 3, 0, {}, 3},
  };
  for (const auto& c : cases) {
    Object& o = engine.createObject(c.what, nullptr, false);
    o.setLocalPosition({0, c.startY, 0});
    auto& b = o.add<RigidBody>();
    b.useGravity = c.gravity;
    b.isKinematic = c.kinematic;
    b.velocity = c.velocity;
    // One setting for the whole engine, set anew for each case before its body is shown and put
    // back to 0 after the last.
    engine.physics().groundHeight = c.ground;
    o.setActive(true);
    // 120 frames are two seconds: floating at 0.5 rises by 1, and walking at 1 covers 2 units
    // along x.
    frames(120);
    EXPECT_NEAR(o.position().y, c.wantY, 1e-4f) << c.what;
    if (c.gravity && !c.kinematic) {
      EXPECT_LE(b.velocity.y, 0.0f) << c.what << ": resting, not rising";
    }
    // Falling and resting act on y only, so the horizontal speed must carry on unchanged. In the
    // cases without a speed along x this expects 0.
    EXPECT_NEAR(o.position().x, c.velocity.x * 2, 1e-3f) << c.what << ": the walk goes on";
    // Destroyed and then stepped once, so that the body is gone before the next case changes the
    // ground.
    o.destroy();
    frames(1);
  }
  engine.physics().groundHeight = 0;
}

}  // namespace

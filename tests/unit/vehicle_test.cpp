// The vehicle kit (car, follow camera, driving UI, autopilot) and the
// path-finding agent: things that move through the world each frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/device/nav_agent.h"
#include "platform/media/media.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;

namespace {

// One frame at 60 frames a second, the step used throughout these tests.
constexpr double kFrame = 1.0 / 60;

class VehicleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      registerPlatformTypes();
      registerGameTypes();
      registerPlatformTypes();
      return true;
    }();
    (void)registered;
    VehicleKit::reset();
    engine.log().addListener([this](LogLevel l, const std::string& t) {
      if (l == LogLevel::Error) errors.push_back(t);
    });
  }
  void TearDown() override { VehicleKit::reset(); }

  void run(double seconds) {
    // Adding 0.5 rounds to the nearest frame, so a quotient that lands just under a whole number
    // does not lose one: 0.5 s gives 30 frames and 6 s gives 360.
    int frames = static_cast<int>(seconds / kFrame + 0.5);
    for (int i = 0; i < frames; ++i) engine.step(kFrame);
  }

  // A shown car with a rigid body at pos, facing yaw degrees (0 = +Z).
  CarController& car(const std::string& name = "Tractor", Vec3 pos = {}, float yaw = 0) {
    // Made hidden so that position, heading and body are in place before the controller becomes
    // active.
    Object& o = engine.createObject(name, nullptr, false);
    o.setPosition(pos);
    o.setEulerAngles({0, yaw, 0});
    // Almost no drag, so a car without drive keeps rolling; tests that need it to stop raise this
    // value.
    o.add<RigidBody>().drag = 0.01f;
    CarController& c = o.add<CarController>();
    o.setActive(true);
    return c;
  }

  Engine engine;
  std::vector<std::string> errors;
};

// Heading in degrees from -180 to 180. x comes first in atan2 because 0 means +Z: a forward of (1,
// 0, 0) gives 90.
float yawOf(const Object& o) {
  Vec3 f = o.forward();
  return std::atan2(f.x, f.z) * kRadToDeg;
}

// Top speed scales with both torque and throttle from 12 at torque 100: torque 20 gives 12 x 0.2 =
// 2.4. Full reverse reaches 12 x 0.4 = 4.8.
TEST_F(VehicleTest, ThrottleReachesTopSpeedForTheEngineTorque) {
  struct Case {
    float torque, throttle, expect;
  } cases[] = {
      {100, 1, 12},
      {50, 1, 6},
      {20, 1, 2.4f},       // the grass picker's weak engine
      {100, 0.5f, 6},
      {100, -1, -4.8f},    // reverse is slower
  };
  for (const auto& c : cases) {
    CarController& k = car();
    k.engineTorque = c.torque;
    k.input.throttle = c.throttle;
    // Long enough for the speed to settle, since the check is on the final speed and not on the
    // acceleration.
    run(6.0);
    EXPECT_NEAR(k.speed(), c.expect, 0.1f) << "torque " << c.torque << " throttle " << c.throttle;
    // It drove along its own forward axis (world +Z), not sideways.
    Vec3 p = k.object().position();
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    // The product is positive only when the car moved the way its speed's sign says, so one check
    // covers forward and reverse.
    EXPECT_GT(p.z * c.expect, 0.0f);
    engine.destroy(&k.object());
    // The step frees the old car before the next case puts another at the same spot.
    engine.step(kFrame);
  }
}

TEST_F(VehicleTest, KilledEngineCoastsOnDragAlone) {
  // The cars start 40 m apart and drive in parallel, so neither can affect the other.
  CarController& coasting = car("Coasting", {-20, 0, 0});
  CarController& stopped = car("Stopped", {20, 0, 0});
  for (CarController* k : {&coasting, &stopped}) k->input.throttle = 1;
  run(5.0);
  // Coasting proves something only from full speed, so the test stops here if that was not
  // reached.
  ASSERT_NEAR(coasting.speed(), 12.0f, 0.1f);

  // No drive force any more: with almost no drag the car rolls on, with the
  // stop drag of 20 it halts within a second.
  coasting.killEngine();
  stopped.killEngine();
  stopped.object().get<RigidBody>()->drag = 20;
  run(1.0);
  EXPECT_GT(coasting.speed(), 11.5f);
  EXPECT_LT(std::fabs(stopped.speed()), 0.01f);
  EXPECT_FALSE(stopped.engineRunning);

  // The drag must come down again as well, or it would hold the restarted car. The throttle is
  // still 1 from the start of the test.
  stopped.object().get<RigidBody>()->drag = 0.01f;
  stopped.startEngine();
  run(3.0);
  EXPECT_GT(stopped.speed(), 5.0f);
}

TEST_F(VehicleTest, BrakeAndReleasedThrottleSlowTheCar) {
  CarController& braked = car("Braked", {-20, 0, 0});
  CarController& released = car("Released", {20, 0, 0});
  braked.input.throttle = released.input.throttle = 1;
  run(5.0);
  // The members are throttle, steer and brake in that order, so this is full brake and nothing
  // else.
  braked.input = DrivingInput{0, 0, 1};
  released.input = DrivingInput{};
  run(1.5);
  EXPECT_NEAR(braked.speed(), 0.0f, 0.01f);
  // Letting go slows the car far less than braking: after 1.5 s it must have dropped below 12 but
  // still be above 5.
  EXPECT_GT(released.speed(), 5.0f);
  EXPECT_LT(released.speed(), 12.0f);
}

TEST_F(VehicleTest, SteeringTurnsInProportionToSpeed) {
  CarController& k = car();
  // Steering is set without throttle first, to show that a standing car does not turn on the spot.
  k.input.steer = 1;
  run(1.0);
  EXPECT_NEAR(yawOf(k.object()), 0.0f, 1e-3f);  // standing still: no turn

  k.input.throttle = 1;
  run(0.5);
  float slowYaw = yawOf(k.object());
  EXPECT_GT(slowYaw, 0.0f);  // steer right turns right
  run(0.5);
  // Takes off the first half second's turn, so only the turn gained in the second half is
  // compared.
  float later = yawOf(k.object()) - slowYaw;
  EXPECT_GT(later, slowYaw);  // faster, so it turns more in the same time
  // The velocity follows the nose: grip keeps the slide small.
  Vec3 v = k.object().get<RigidBody>()->velocity;
  Vec3 f = k.object().forward();
  // Both vectors have length 1, so their dot product is the cosine of the slide angle; 0.95 allows
  // about 18 degrees. The nose's y part is dropped to compare on the ground only.
  EXPECT_GT(dot(v.normalized(), Vec3{f.x, 0, f.z}.normalized()), 0.95f);
}

TEST_F(VehicleTest, ACarWithoutBodyReportsItOnce) {
  Object& o = engine.createObject("Bare", nullptr, false);
  CarController& k = o.add<CarController>();
  o.setActive(true);
  k.input.throttle = 1;
  run(0.5);
  // Thirty frames ran without a body, yet only one error may appear: the report is not repeated
  // each frame.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("has no RigidBody"), std::string::npos);
  EXPECT_EQ(o.position(), (Vec3{0, 0, 0}));
  EXPECT_EQ(k.speed(), 0.0f);
}

TEST_F(VehicleTest, FollowCameraSitsBehindAndAboveLookingDown) {
  CarController& k = car("Tractor", {5, 0, 5}, 90);  // facing +X
  Object& camObj = engine.createObject("VehicleCamera", nullptr, false);
  FollowCamera& cam = camObj.add<FollowCamera>();
  // Distance and height are in units of 10 m: 1.5 puts the camera 15 m back and 0.4 puts it 4 m
  // up.
  cam.distance = 1.5f;
  cam.height = 0.4f;
  cam.pitch = 23;
  // Zero smoothing places the camera at its goal within one frame, which allows exact checks.
  cam.smoothing = 0;
  camObj.setActive(true);
  engine.step(kFrame);
  Vec3 p = camObj.position();
  // The car faces +X from x = 5, so 15 m behind it is x = -10.
  EXPECT_NEAR(p.x, 5 - 15.0f, 1e-3f);
  EXPECT_NEAR(p.y, 4.0f, 1e-3f);
  EXPECT_NEAR(p.z, 5.0f, 1e-3f);
  Vec3 f = camObj.forward();
  EXPECT_NEAR(f.x, std::cos(23 * kDegToRad), 1e-3f);
  // Negative because the pitch tilts the view downwards.
  EXPECT_NEAR(f.y, -std::sin(23 * kDegToRad), 1e-3f);

  // With smoothing the camera eases after the moving car.
  cam.smoothing = 6;
  // The car jumps 20 m, so the camera's goal moves from x = -10 to 10. One frame must take it only
  // part of the way, and three seconds nearly all of it.
  k.object().setPosition({25, 0, 5});
  engine.step(kFrame);
  float x = camObj.position().x;
  EXPECT_GT(x, -10.0f);
  EXPECT_LT(x, 10.0f);
  run(3.0);
  EXPECT_NEAR(camObj.position().x, 10.0f, 0.05f);
}

TEST_F(VehicleTest, FollowCameraBacksOffAndRisesForWhatTheVehicleTows) {
  CarController& k = car("Tractor", {0, 0, 0}, 0);  // facing +Z
  Object& tractor = k.object();
  auto& body = tractor.add<BoxCollider>();
  body.size = {1.4f, 1.6f, 3.0f};  // the body reaches 1.5 m back
  Object& cab = engine.createObject("Cab", &tractor);
  cab.mesh = {MeshDesc::Shape::Box, {1.2f, 0.8f, 1.2f}, {1, 0, 0}};
  // The cab reaches 1.6 m back, 0.1 m past the body. That stays inside the allowance, so the bare
  // tractor counts as towing nothing.
  cab.setLocalPosition({0, 1.2f, -1.0f});
  // Starts hidden, and the bed under it does not count until the trolley is shown.
  Object& trolley = engine.createObject("Trolley", &tractor, false);
  Object& bed = engine.createObject("Bed", &trolley);
  bed.mesh = {MeshDesc::Shape::Box, {2.0f, 1.0f, 4.0f}, {0, 0, 1}};
  bed.setLocalPosition({0, 0.8f, -5.0f});  // reaches 7 m back
  Object& camObj = engine.createObject("VehicleCamera", nullptr, false);
  FollowCamera& cam = camObj.add<FollowCamera>();
  cam.distance = 0.9f;
  cam.smoothing = 0;
  camObj.setActive(true);
  struct Case {
    const char* what;
    bool trolleyShown;
    // The expected towed length, then the camera's z and y. With the trolley, z is -(9 + 5.2) =
    // -14.2 and y is 5 + 5.2 x 0.7 = 8.64.
    float towed, z, y;
  };
  const Case cases[] = {
      {"bare tractor: only its own parts", false, 0.0f, -9.0f, 5.0f},
      {"trolley on: 7 m back, less the body and a wheel's breadth", true, 5.2f, -14.2f, 5.0f + 5.2f * 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trolley.setActive(c.trolleyShown);
    engine.step(kFrame);
    EXPECT_NEAR(towedLength(tractor), c.towed, 1e-3f);
    EXPECT_NEAR(camObj.position().z, c.z, 1e-3f);
    EXPECT_NEAR(camObj.position().y, c.y, 1e-3f);
    EXPECT_NEAR(camObj.position().x, 0, 1e-3f);
  }
  EXPECT_NEAR(cam.distance, 0.9f, 1e-6f);  // the level's setting is left as it was
}

// Scenery between the car and where the camera would be pulls the camera in
// along that line, clear of the solid's shape and of what its object shows
// (a crown above a trunk's collider); hidden solids and trigger volumes do not.
TEST_F(VehicleTest, FollowCameraIsPulledInFrontOfSceneryAndEasesOutAgain) {
  // Facing +Z: the camera wants (0, 5, -10). Blocked, it comes in along the
  // line from 0.4 m over the cab's roof, (0, 2.5, 0).
  Object& tractor = car("Tractor", {0, 0, 0}, 0).object();
  Object& cab = engine.createObject("Cab", &tractor);
  cab.mesh = {MeshDesc::Shape::Box, {1.2f, 1.2f, 1.2f}, {1, 0, 0}};
  cab.setLocalPosition({0, 1.5f, 0});
  Object& camObj = engine.createObject("VehicleCamera", nullptr, false);
  FollowCamera& cam = camObj.add<FollowCamera>();
  cam.smoothing = 0;
  camObj.setActive(true);
  struct Case {
    const char* what;
    Vec3 at;            // the solid's object
    Vec3 size, centre;  // its box collider
    bool trigger, shown, crown;
    float z;            // where the camera ends along the line
  };
  const Case cases[] = {
      {"a hedge behind: 0.4 m short of its face", {0, 0, -6}, {20, 12, 1}, {0, 6, 0}, false, true, false, -5.1f},
      {"a hedge ahead: nothing in between", {0, 0, 6}, {20, 12, 1}, {0, 6, 0}, false, true, false, -10},
      {"a hidden hedge", {0, 0, -6}, {20, 12, 1}, {0, 6, 0}, false, false, false, -10},
      {"a trigger volume", {0, 0, -6}, {20, 12, 1}, {0, 6, 0}, true, true, false, -10},
      {"a tree beside the line: its trunk misses, its crown does not", {1.5f, 0, -7}, {0.6f, 3.2f, 0.6f},
       {0, 1.6f, 0}, false, true, true, -5.24f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Object& solid = engine.createObject("Solid", nullptr, false);
    solid.setPosition(c.at);
    auto& box = solid.add<BoxCollider>();
    box.size = c.size;
    box.center = c.centre;
    box.isTrigger = c.trigger;
    if (c.crown) {
      Object& crown = engine.createObject("Crown", &solid);
      crown.mesh = {MeshDesc::Shape::Sphere, {4.0f, 3.6f, 4.0f}, {0, 1, 0}};
      crown.setLocalPosition({0, 4.4f, 0});
    }
    solid.setActive(c.shown);
    run(2 * kFrame);  // filed by the first step, met by the camera after the second
    Vec3 p = camObj.position();
    EXPECT_NEAR(p.z, c.z, 0.01f);
    EXPECT_NEAR(p.x, 0, 1e-3f);
    EXPECT_NEAR(p.y, c.z == -10 ? 5 : 2.5f + 0.25f * -p.z, 1e-3f);  // on the line from over the roof
    engine.destroy(&solid);
    engine.step(kFrame);
  }

  // Pulled in at once, eased out: the hedge goes, and the camera backs off over frames.
  cam.smoothing = 6;
  Object& hedge = engine.createObject("Hedge");
  hedge.setPosition({0, 0, -6});
  hedge.add<BoxCollider>().size = {20, 12, 1};
  run(2 * kFrame);
  EXPECT_NEAR(camObj.position().z, -5.1f, 0.01f);
  hedge.setActive(false);
  engine.step(kFrame);
  EXPECT_LT(camObj.position().z, -5.1f);
  EXPECT_GT(camObj.position().z, -6.0f);
  run(3.0);
  EXPECT_NEAR(camObj.position().z, -10, 0.01f);
}

// A camera fixed to its vehicle keeps its place behind it, but comes in out
// of a hedge between and goes back when the way is clear.
TEST_F(VehicleTest, AFixedCameraComesInOutOfSceneryAndGoesBack) {
  Object& cart = engine.createObject("Cart", nullptr, false);
  cart.add<RigidBody>();
  cart.setActive(true);
  Object& cam = engine.createObject("DriveCamera", &cart);
  cam.setLocalPosition({0, 5, -10});
  cam.add<SceneryClearance>();
  Object& hedge = engine.createObject("Hedge");
  hedge.setPosition({0, 0, -6});
  hedge.add<BoxCollider>().size = {20, 12, 1};
  run(2 * kFrame);
  // In along the line from 0.4 m over the cart (no meshes: its feet, 1 m up).
  EXPECT_NEAR(cam.position().z, -5.1f, 0.01f);
  EXPECT_NEAR(cam.position().y, 1.4f + 0.36f * 5.1f, 0.01f);
  hedge.setActive(false);
  engine.step(kFrame);
  EXPECT_EQ(cam.localPosition(), (Vec3{0, 5, -10}));
}

// The scenery round a line is searched for again only when the line leaves
// the searched box or the world's solids may have changed.
TEST_F(VehicleTest, SceneryNearSearchesAgainOnlyWhenItMayHaveChanged) {
  Object& tree = engine.createObject("Tree");
  tree.setPosition({3, 0, 0});
  tree.add<BoxCollider>().size = {0.6f, 3.2f, 0.6f};
  engine.step(kFrame);  // filed
  SceneryNear near;
  auto along = [&](float z) { return near.clearAlong(engine, {0, 1, z}, {0, 5, z - 10}, 0.4f); };
  EXPECT_EQ(along(0), 1.0f);
  EXPECT_EQ(near.searches(), 1);
  EXPECT_EQ(along(2), 1.0f);  // a few metres on: still inside the searched box
  EXPECT_EQ(near.searches(), 1);
  along(30);  // far on
  EXPECT_EQ(near.searches(), 2);
  engine.createObject("Marker", nullptr, false).setActive(true);  // something shown anywhere
  along(30);
  EXPECT_EQ(near.searches(), 3);
  Object& wall = engine.createObject("Wall");
  wall.setPosition({0, 0, 25});
  wall.add<BoxCollider>().size = {20, 12, 1};
  along(30);  // not filed yet: the same answer
  EXPECT_EQ(near.searches(), 3);
  engine.step(kFrame);  // filed: met at once
  EXPECT_LT(along(30), 1.0f);
  EXPECT_EQ(near.searches(), 4);
}

// A knock against scenery is told with a thud on the car's own audio source
// and a short shake of the camera behind it; a field's tagged fence, a slow
// touch and the next fence run straight after are not.
TEST_F(VehicleTest, AKnockAgainstSceneryThudsAndShakesTheCameraOnly) {
  struct Case {
    const char* what;
    std::string tag;
    float speed;     // metres per second at the wall
    int walls;       // runs one after another, 0.3 s apart
    int thuds;
  };
  const Case cases[] = {
      {"a hedge at speed", "", 8, 1, 1},
      {"an untagged wall", "Untagged", 8, 1, 1},
      {"a field's fence: the rules' own hit", "Boundary", 8, 1, 0},
      {"a creep against the hedge", "", 1, 1, 0},
      {"two runs of a fence in a row: one knock", "", 8, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    int thuds = 0;
    e.trace().addListener([&thuds](const TraceEvent& t) {
      if (t.kind == "audio" && t.text == "scenery_thud") ++thuds;
    });
    Object& car = e.createObject("Tractor", nullptr, false);
    auto& body = car.add<RigidBody>();
    car.add<BoxCollider>().size = {1.4f, 1.6f, 3.0f};
    car.add<AudioSource>();
    car.add<CrashFeedback>();
    car.setActive(true);
    Object& camObj = e.createObject("VehicleCamera", nullptr, false);
    FollowCamera& cam = camObj.add<FollowCamera>();
    cam.target = Ref<Object>(&car);
    cam.smoothing = 0;
    camObj.setActive(true);
    std::vector<Object*> walls;
    for (int i = 0; i < c.walls; ++i) {
      // Side by side across the car's way, each a little further on.
      Object& w = e.createObject("Wall");
      w.setTag(c.tag);
      w.setPosition({0, 0, 6.0f + 0.3f * c.speed * static_cast<float>(i)});
      w.add<BoxCollider>().size = {8, 2, 0.2f};
      walls.push_back(&w);
    }
    float sway = 0;
    for (int f = 0; f < 90; ++f) {
      body.velocity = {0, 0, c.speed};
      // Each wall that the car has met goes, so the next one is met fresh.
      for (Object* w : walls)
        if (w->activeSelf() && car.position().z > w->position().z - 1.6f) w->setActive(false);
      e.step(kFrame);
      sway = std::max(sway, std::fabs(camObj.position().x));
    }
    EXPECT_EQ(thuds, c.thuds);
    if (c.thuds) EXPECT_GT(sway, 0.01f) << "the camera shook";
    else EXPECT_EQ(sway, 0.0f) << "the camera kept still";
  }
}

// The camera keeps the towed length between frames; it must measure again
// whenever what the length reads changes, and only then.
TEST_F(VehicleTest, TowedLengthIsMeasuredAgainOnlyWhenAPartChanges) {
  CarController& k = car("Tractor", {0, 0, 0}, 0);
  Object& tractor = k.object();
  auto& body = tractor.add<BoxCollider>();
  body.size = {1.4f, 1.6f, 3.0f};
  Object& trolley = engine.createObject("Trolley", &tractor);
  trolley.setLocalPosition({0, 0.5f, -3.0f});
  Object& bed = engine.createObject("Bed", &trolley);
  bed.mesh = {MeshDesc::Shape::Box, {2.0f, 1.0f, 4.0f}, {0, 0, 1}};
  bed.setLocalPosition({0, 0.3f, -2.0f});
  Object& wheel = engine.createObject("Wheel", &trolley);
  wheel.mesh = {MeshDesc::Shape::Cylinder, {0.6f, 0.2f, 0.6f}, {0, 0, 0}};
  wheel.setLocalPosition({1.0f, -0.2f, 0});
  // With no offset from the wheel's centre, the roller keeps its place however the wheel turns. A
  // later case moves it off centre and expects the opposite.
  Object& roller = engine.createObject("Roller", &wheel);  // at the wheel's centre
  roller.mesh = {MeshDesc::Shape::Cylinder, {0.3f, 0.3f, 0.3f}, {0, 0, 0}};
  // Hidden and 12 m back, far behind the other parts, so counting it by mistake would change the
  // length clearly.
  Object& spare = engine.createObject("Spare", &tractor, false);
  spare.mesh = {MeshDesc::Shape::Box, {1, 1, 1}, {0, 0, 0}};
  spare.setLocalPosition({0, 0, -12.0f});

  TowedLengthCache cache;
  // The first call has to measure. Making it before the loop lets the "nothing changed" case
  // expect no further measurement.
  cache.of(tractor);
  struct Case {
    const char* what;
    std::function<void()> change;
    // Whether the change must make the cache measure once more; otherwise the kept length has to
    // do.
    bool measures;
  };
  // The order matters, as each case works on what the earlier ones left. The same wheel spin is
  // harmless at first, but needs a new measurement once the roller sits off centre.
  const Case cases[] = {
      {"nothing changed", [] {}, false},
      {"the tractor drives and turns", [&] {
         // Moves the whole group, so no part changes place relative to the tractor and the kept
         // length still holds.
         tractor.setPosition({4, 0, 9});
         tractor.rotate({0, 30, 0});
       }, false},
      {"a wheel spins (its roller sits at its centre)", [&] { wheel.rotate({40, 0, 0}); }, false},
      {"a hidden part moves", [&] { spare.setLocalPosition({0, 0, -14.0f}); }, false},
      {"the trolley turns: its bed sits off its origin", [&] { trolley.rotate({0, 10, 0}); }, true},
      {"the bed moves", [&] { bed.setLocalPosition({0, 0.3f, -2.5f}); }, true},
      {"the bed is scaled", [&] { bed.setLocalScale({1, 1, 1.5f}); }, true},
      {"the bed's mesh grows", [&] { bed.mesh.size.z = 5.0f; }, true},
      {"a hidden part is shown", [&] { spare.setActive(true); }, true},
      {"it is hidden again", [&] { spare.setActive(false); }, true},
      {"the roller moves off the wheel's centre", [&] { roller.setLocalPosition({0, 0, -0.4f}); }, true},
      {"now a wheel's spin moves the roller", [&] { wheel.rotate({40, 0, 0}); }, true},
      {"the bed moves under the tractor itself", [&] { bed.setParent(&tractor); }, true},
      {"the body's box grows", [&] { body.size.z = 4.0f; }, true},
      {"the tractor is scaled", [&] { tractor.setLocalScale({1.2f, 1.2f, 1.2f}); }, true},
      {"a part is destroyed", [&] {
         wheel.destroy();
         engine.step(kFrame);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = cache.measured();
    c.change();
    const float kept = cache.of(tractor);
    EXPECT_EQ(cache.measured() - before, c.measures ? 1 : 0);
    // Compared with a fresh measurement in each case, so a wrongly kept length shows up even where
    // none was expected to be taken.
    EXPECT_NEAR(kept, towedLength(tractor), 1e-4f);
  }
  // A part destroyed and looked at before it is freed, then replaced by a
  // new one in its place (the same number of parts) as it goes.
  Object& hitch = engine.createObject("Hitch", &trolley);
  hitch.mesh = {MeshDesc::Shape::Box, {1, 1, 1}, {0, 0, 0}};
  hitch.setLocalPosition({0, 0, -9.0f});
  cache.of(tractor);
  hitch.destroy();
  // Lets the cache see the hitch while it is marked destroyed but not yet freed, the state in
  // which it could remember a part about to vanish.
  cache.of(tractor);
  Object& rope = engine.createObject("Rope", &trolley);
  rope.mesh = {MeshDesc::Shape::Box, {1, 1, 1}, {0, 0, 0}};
  rope.setLocalPosition({0, 0, -4.0f});
  engine.step(kFrame);  // the hitch is freed
  // Counted after the step, so the one measurement must come from the next call. The number of
  // parts is what it was with the hitch, so a cache that compared only counts would keep the old
  // length.
  const int before = cache.measured();
  EXPECT_NEAR(cache.of(tractor), towedLength(tractor), 1e-4f);
  EXPECT_EQ(cache.measured() - before, 1);
}

TEST_F(VehicleTest, FollowCameraWithoutTargetFollowsTheRunningCar) {
  Object& camObj = engine.createObject("VehicleCamera", nullptr, false);
  camObj.setPosition({1, 2, 3});
  FollowCamera& cam = camObj.add<FollowCamera>();
  cam.smoothing = 0;
  camObj.setActive(true);
  engine.step(kFrame);
  EXPECT_EQ(camObj.position(), (Vec3{1, 2, 3}));  // no car: stays put

  CarController& parked = car("Parked", {100, 0, 0});
  // Made before the player's car but with its engine off, so the camera must choose by the running
  // engine and not by age.
  parked.killEngine();
  car("Player", {0, 0, 40});
  engine.step(kFrame);
  EXPECT_NEAR(camObj.position().z, 30.0f, 1e-3f);  // 1 x 10 behind the running car
  EXPECT_NEAR(camObj.position().y, 5.0f, 1e-3f);
  EXPECT_NEAR(camObj.position().x, 0.0f, 1e-3f);
}

TEST_F(VehicleTest, DrivingUiWritesTheInputsOfTheScheme) {
  CarController& k = car();
  Object& uiObj = engine.createObject("DrivingUI", nullptr, false);
  DrivingUI& ui = uiObj.add<DrivingUI>();
  uiObj.setActive(true);
  ui.touchThrottle = 0.8f;
  ui.touchSteer = 0.3f;
  ui.wheelSteer = -0.6f;
  ui.tilt = 0.2f;
  struct Case {
    ControlScheme scheme;
    float gyro, keySteer, expectSteer;
  } cases[] = {
      {ControlScheme::TouchButtons, 1, 0, 0.3f},
      {ControlScheme::SteeringWheel, 1, 0, -0.6f},
      {ControlScheme::Tilt, 2, 0, 0.4f},
      {ControlScheme::Tilt, 0, 0, 0.0f},     // the grass collecting machine's zero sensitivity
      {ControlScheme::Tilt, 2, 1, 1.0f},     // keys add on top, clamped
      {ControlScheme::SteeringWheel, 1, 0.5f, -0.1f},
  };
  for (const auto& c : cases) {
    VehicleKit::scheme = c.scheme;
    VehicleKit::tiltSensitivity = c.gyro;
    ui.keySteer = c.keySteer;
    engine.step(kFrame);
    EXPECT_NEAR(k.input.steer, c.expectSteer, 1e-5f) << farmEnumNames(c.scheme)[int(c.scheme)];
    EXPECT_NEAR(k.input.throttle, 0.8f, 1e-5f);
  }
  ui.keyThrottle = -1;
  engine.step(kFrame);
  EXPECT_NEAR(k.input.throttle, -0.2f, 1e-5f);

  ui.scenarioDriving = true;
  k.input = DrivingInput{0.1f, 0.2f, 0};
  engine.step(kFrame);
  EXPECT_EQ(k.input.throttle, 0.1f);
  EXPECT_EQ(k.input.steer, 0.2f);
}

TEST_F(VehicleTest, DrivingUiPicksTheFirstRunningCarAndLetsGoWhenHidden) {
  CarController& off = car("Off");
  off.killEngine();
  CarController& on = car("On", {10, 0, 0});
  Object& uiObj = engine.createObject("DrivingUI", nullptr, false);
  DrivingUI& ui = uiObj.add<DrivingUI>();
  uiObj.setActive(true);
  EXPECT_EQ(ui.activeCar(), &on);
  ui.touchThrottle = 1;
  engine.step(kFrame);
  EXPECT_EQ(on.input.throttle, 1.0f);
  EXPECT_EQ(off.input.throttle, 0.0f);
  // An explicit target wins even though that car's engine is off; the search for a running car
  // happens only without one.
  ui.target = Ref<CarController>(&off);
  EXPECT_EQ(ui.activeCar(), &off);
  ui.target.reset();

  uiObj.setActive(false);
  // No frame runs in between: hiding the UI clears the input at once, so the car does not drive on
  // with the throttle it last had.
  EXPECT_EQ(on.input.throttle, 0.0f);
  on.killEngine();
  EXPECT_EQ(ui.activeCar(), nullptr);
}

TEST_F(VehicleTest, OfTwoRunningCarsTheEarlierInTheHierarchyDrives) {
  Object& garage = engine.createObject("Garage");
  CarController& later = car("Later");
  CarController& first = car("First");
  // Garage was the first object made, so its child comes before Later when the hierarchy is
  // walked.
  first.object().setParent(&garage);  // now ahead of Later, though made after it
  Object& uiObj = engine.createObject("DrivingUI", nullptr, false);
  DrivingUI& ui = uiObj.add<DrivingUI>();
  uiObj.setActive(true);
  EXPECT_EQ(ui.activeCar(), &first);
  first.object().destroy();
  engine.step(kFrame);
  EXPECT_EQ(ui.activeCar(), &later);
  // Later's engine still runs, but a hidden car does not count.
  later.object().setActive(false);
  EXPECT_EQ(ui.activeCar(), nullptr);
}

TEST_F(VehicleTest, AutopilotBringsACarToTheGoal) {
  struct Case {
    const char* what;
    Vec3 goal;
  } cases[] = {
      {"far ahead", {0, 0, 60}},
      {"off to the right", {25, 0, 10}},
      {"behind, far", {-5, 0, -40}},
      {"close behind", {0, 0, -5}},
      {"beside, inside the turn", {3, 0, 0.5f}},
  };
  // Each goal starts outside the 2 m reach, even the nearest at about 3 m, so the autopilot has to
  // drive in each case.
  for (const auto& c : cases) {
    CarController& k = car();
    Autopilot pilot{c.goal, 2.0f};
    bool arrived = false;
    int frames = 0;
    // Forty seconds of frames, so a car that circles its goal for good fails the test instead of
    // hanging it.
    const int limit = 60 * 40;
    for (; frames < limit; ++frames) {
      // steer() returns the input for this frame and reports arrival through its second argument.
      // The loop ends before another step, so the input checked below is the one given on arrival.
      k.input = pilot.steer(k.object(), arrived);
      if (arrived) break;
      engine.step(kFrame);
    }
    EXPECT_TRUE(arrived) << c.what << ": ended at " << k.object().position().x << ","
                         << k.object().position().z;
    Vec3 d = k.object().position() - c.goal;
    EXPECT_LE(std::hypot(d.x, d.z), 2.0f) << c.what;
    // On arrival the autopilot must also stop the car: no throttle and full brake.
    EXPECT_EQ(k.input.throttle, 0.0f);
    EXPECT_EQ(k.input.brake, 1.0f);
    engine.destroy(&k.object());
    engine.step(kFrame);
  }
}

TEST_F(VehicleTest, AutopilotMeasuresReachOnTheGround) {
  Object& o = engine.createObject("Cart");
  o.setPosition({0, 0, 0});
  bool arrived = false;
  Autopilot{{0, 50, 1.5f}, 2.0f}.steer(o, arrived);  // far above, but within reach on X-Z
  EXPECT_TRUE(arrived);
  Autopilot{{0, 0, 2.5f}, 2.0f}.steer(o, arrived);
  // arrived was still true from the call above, so this also proves that steer() writes false and
  // does not only set true.
  EXPECT_FALSE(arrived);
}

// --- path-finding agent ---

class NavAgentTest : public VehicleTest {
 protected:
  // Like car(), shows the object only once it is placed and has its component.
  NavAgent& agent(Vec3 pos = {}) {
    Object& o = engine.createObject("Cow", nullptr, false);
    o.setPosition(pos);
    NavAgent& a = o.add<NavAgent>();
    o.setActive(true);
    return a;
  }
};

TEST_F(NavAgentTest, PathIsPendingUntilTheNextFrame) {
  NavAgent& a = agent();
  EXPECT_FALSE(a.hasPath());
  EXPECT_FALSE(a.pathPending());
  // Without a path the distance is huge, not 0, so a caller testing for "close enough" does not
  // take an idle agent for one that has arrived.
  EXPECT_GT(a.remainingDistance(), 1e6f);  // nothing to measure yet
  a.setDestination({0, 0, 10});
  EXPECT_TRUE(a.pathPending());
  EXPECT_EQ(a.destination(), (Vec3{0, 0, 10}));
  engine.step(kFrame);
  EXPECT_FALSE(a.pathPending());
  EXPECT_TRUE(a.hasPath());
  // The step that makes the path also walks the first frame of it, so a sixtieth of the agent's
  // speed is already gone.
  EXPECT_NEAR(a.remainingDistance(), 10 - a.speed * kFrame, 1e-3f);
}

// The goal (6, 0, 8) is 10 units away, in direction (0.6, 0.8). Walking at 2 units a second leaves
// 8 after one second.
TEST_F(NavAgentTest, WalksStraightFacingTheDestinationAndStops) {
  struct Case {
    float stopping;
    bool braking;
    // The distance left at rest equals the stopping distance with braking on or off; braking must
    // not change where the agent ends.
    float expectLeft;
  } cases[] = {{0, false, 0}, {0, true, 0}, {2, false, 2}, {2, true, 2}};
  for (const auto& c : cases) {
    NavAgent& a = agent({0, 0, 0});
    a.speed = 2;
    a.stoppingDistance = c.stopping;
    a.autoBraking = c.braking;
    a.setDestination({6, 0, 8});
    run(1.0);
    // 2 units a second along the straight line, turned towards it.
    EXPECT_NEAR(a.remainingDistance(), 8.0f, 0.01f);
    Vec3 f = a.object().forward();
    EXPECT_NEAR(f.x, 0.6f, 1e-3f);
    EXPECT_NEAR(f.z, 0.8f, 1e-3f);
    // The rest of the walk takes about 4 s, so the remaining time shows that the agent stays where
    // it stopped.
    run(10.0);
    EXPECT_NEAR(a.remainingDistance(), c.expectLeft, 1e-3f)
        << "stopping " << c.stopping << " braking " << c.braking;
    engine.destroy(&a.object());
    engine.step(kFrame);
  }
}

TEST_F(NavAgentTest, TurnsAtItsAngularSpeedAndPausesWithTheGame) {
  NavAgent& a = agent();
  a.angularSpeed = 90;
  a.speed = 1;
  a.setDestination({0, 0, -10});  // straight behind
  run(1.0);
  // A half turn at 90 degrees a second is half done after one second. The absolute value accepts a
  // turn to either side.
  EXPECT_NEAR(std::fabs(yawOf(a.object())), 90.0f, 0.5f);
  engine.setTimeScale(0);
  Vec3 before = a.object().position();
  // Frames still run at time scale 0, but no game time passes, so the position must match exactly.
  run(1.0);
  EXPECT_EQ(a.object().position(), before);
}

}  // namespace

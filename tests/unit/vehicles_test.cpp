// Animal-drawn vehicles: button driving of the ox plough and the animal cart,
// the shared press flags, and the idle and walking animation.
#include <gtest/gtest.h>

#include <cmath>

#include "game/register.h"
#include "game/vehicles/custom_animal_controller_script.h"
#include "game/vehicles/custom_cart_controller_script.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/media/media.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"

using namespace farm;

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr int kIdle = 3, kWalk = 7;  // distinct from 0 so a missed write shows
using Plough = CustomAnimalControllerScript;
using Cart = CustomCartControllerScript;

// Tests name just the roles they need, as in {.left = true}; unnamed roles stay false.
struct Roles {
  bool forward = false, left = false, right = false;
};

// Both vehicles and their animators exist before each test, but the buttons do not: a test adds
// its own, because the number of enabled buttons changes how far a vehicle moves and turns.
class AnimalVehiclesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    registerGameTypes();
    engine.log().printWhenUnheard = false;
    // Static flags outlive the fixture's engine, so a test that ends with a button still held
    // would otherwise leave the next one starting with a pressed flag.
    Registry::global().resetRunValues();  // the held buttons are class-wide
    plough = &engine.createObject("OxPlough");
    cart = &engine.createObject("AnimalCart");
    for (auto** a : {&oxOne, &oxTwo, &man, &cartOx}) *a = &engine.createObject("Animal").add<Animator>();
    // Created inactive so that the Animation component is attached before the object first becomes
    // active.
    Object& wheelsObject = engine.createObject("Wheels", cart, false);
    wheels = &wheelsObject.add<Animation>();
    wheelsObject.setActive(true);
    ploughGroup = &engine.createObject("PloughButtons");
    cartGroup = &engine.createObject("CartButtons");
  }

  // Builds a button in the order the script needs: inactive object, press area, script, fields,
  // then activation. Activating earlier would let the script run with its animators and target
  // still unset. Speeds are per second: units for speed, degrees for turnSpeed.
  Object& ploughButton(Roles r, int turnSpeed = 30, float speed = 2) {
    Object& o = engine.createObject("PloughButton", ploughGroup, false);
    o.add<PressArea>();
    auto& s = o.add<Plough>();
    s.oxOneAnimator = oxOne;
    s.oxTwoAnimator = oxTwo;
    s.manAnimator = man;
    s.playerObj = plough;
    s.stateName = "Walk";
    s.idleStateValue = kIdle;
    s.walkStateValue = kWalk;
    s.isForwardButton = r.forward;
    s.isLeftTurnButton = r.left;
    s.isRightTurnButton = r.right;
    s.turnSpeed = turnSpeed;
    s.speed = speed;
    o.setActive(true);
    return o;
  }

  // Unlike the plough helper, this leaves the animator parameter name and state values at the
  // script's defaults, so the cart tests also check those defaults ("State", 1 for walking, 0 for
  // idle).
  Object& cartButton(Roles r, float turnSpeed = 30, float speed = 2) {
    Object& o = engine.createObject("CartButton", cartGroup, false);
    o.add<PressArea>();
    auto& s = o.add<Cart>();
    s.playerObj = cart;
    s.oxAnimator = cartOx;
    s.wheelsAnimation = wheels;
    s.isForwardButton = r.forward;
    s.isLeftTurnButton = r.left;
    s.isRightTurnButton = r.right;
    s.turnSpeed = turnSpeed;
    s.speed = speed;
    o.setActive(true);
    return o;
  }

  // Presses go straight to the press area and take effect within the call, so tests can check
  // flags and animator states before stepping a frame. The button must already have its PressArea.
  static void down(Object& button) { button.get<PressArea>()->pressBegin(); }
  static void up(Object& button) { button.get<PressArea>()->pressEnd(); }

  // Runs frames and returns the distance the target travelled along its path.
  double run(double seconds, Object& target) {
    double travelled = 0;
    Vec3 last = target.position();
    // Rounding matters because the division may land just under a whole number, and truncation
    // would then drop a frame. 1.0 second gives 60 steps and 0.5 gives 30.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) {
      engine.step(kFrame);
      // Summing per-frame lengths measures a curved path in full; the straight line from start to
      // end would come out shorter whenever the vehicle turns.
      travelled += (target.position() - last).length();
      last = target.position();
    }
    return travelled;
  }

  // The man's animator stands for all three; pair this with ploughAnimatorsAgree() to cover the
  // oxen as well.
  int ploughState() const { return man->getInteger("Walk"); }
  bool ploughAnimatorsAgree() const {
    return oxOne->getInteger("Walk") == ploughState() && oxTwo->getInteger("Walk") == ploughState();
  }
  // Turn about the own Z axis in degrees, in (-180, 180].
  static float zTurn(const Object& o) {
    // Euler angles may come back as 330 for a turn of -30, so the value is wrapped before
    // comparison: 330 becomes -30, 180 stays, and -180 becomes 180.
    float z = o.localEulerAngles().z;
    while (z > 180) z -= 360;
    while (z <= -180) z += 360;
    return z;
  }

  // The engine creates the objects and components that the raw pointers below refer to, so those
  // pointers are only good for the one test this fixture instance serves.
  Engine engine;
  Object *plough = nullptr, *cart = nullptr, *ploughGroup = nullptr, *cartGroup = nullptr;
  Animator *oxOne = nullptr, *oxTwo = nullptr, *man = nullptr, *cartOx = nullptr;
  Animation* wheels = nullptr;
};

TEST_F(AnimalVehiclesTest, HoldingLeftAloneTurnsAndCreepsOncePerEnabledButton) {
  Object& left = ploughButton({.left = true}, 10);
  // Never pressed, yet this button and the next still move the plough, because each enabled button
  // acts on the shared flags.
  ploughButton({.forward = true}, 10);
  ploughButton({.right = true}, 10);
  engine.step(kFrame);  // start
  down(left);
  EXPECT_EQ(ploughState(), kWalk);
  EXPECT_TRUE(ploughAnimatorsAgree());
  const double travelled = run(1.0, *plough);
  // Three enabled buttons each apply the step: -3 x 10 degrees and 3 x 0.04 units.
  EXPECT_NEAR(zTurn(*plough), -30.0f, 0.01f);
  EXPECT_NEAR(travelled, 0.12, 1e-4);
  EXPECT_NEAR(plough->position().z, 0.0f, 1e-6f) << "turns stay in the vehicle's own X-Y plane";
}

TEST_F(AnimalVehiclesTest, ForwardMovesAtSpeedAlongTheOwnNegativeYAxis) {
  Object& forward = ploughButton({.forward = true}, 30, 2.0f);
  plough->setLocalEulerAngles({0, 0, 90});  // own -Y points along world +X
  engine.step(kFrame);
  down(forward);
  run(1.0, *plough);
  // One button at 2 units per second for one second gives x = 2. A 90 degree turn about Z carries
  // (0, -1) to (1, 0), which is why y stays at 0.
  EXPECT_NEAR(plough->position().x, 2.0f, 1e-3f);
  EXPECT_NEAR(plough->position().y, 0.0f, 1e-3f);
  EXPECT_NEAR(zTurn(*plough), 90.0f, 1e-3f) << "forward alone does not turn";
}

TEST_F(AnimalVehiclesTest, LeftAndRightTogetherCancelTheirTurnsAndCreepTwice) {
  Object& left = ploughButton({.left = true});
  Object& right = ploughButton({.right = true});
  engine.step(kFrame);
  down(left);
  down(right);
  const double travelled = run(1.0, *plough);
  // Each button applies both turns, -30 and +30 degrees per second, so the heading ends where it
  // began.
  EXPECT_NEAR(zTurn(*plough), 0.0f, 1e-3f);
  // Two buttons, each with two creeping flags: 2 x 2 x 0.04.
  EXPECT_NEAR(travelled, 0.16, 1e-4);
}

TEST_F(AnimalVehiclesTest, ReleasingOneOfTwoHeldButtonsKeepsWalkingUntilTheLast) {
  // Zero turn speed keeps the heading fixed, leaving movement and animation as the things under
  // test.
  Object& forward = ploughButton({.forward = true}, 0);
  Object& left = ploughButton({.left = true}, 0);
  engine.step(kFrame);
  down(forward);
  down(left);
  up(forward);
  EXPECT_FALSE(Plough::pressingForward);
  EXPECT_TRUE(Plough::pressingleft);
  EXPECT_EQ(ploughState(), kWalk) << "left is still held";
  // Only the creep is left: 0.04 per second for each of the two buttons.
  EXPECT_NEAR(run(1.0, *plough), 0.08, 1e-4);
  up(left);
  EXPECT_EQ(ploughState(), kIdle);
  EXPECT_TRUE(ploughAnimatorsAgree());
  EXPECT_NEAR(run(0.5, *plough), 0.0, 1e-9);
}

TEST_F(AnimalVehiclesTest, HidingTheGroupWhileHeldStopsAtOnceAndShowingStartsClean) {
  Object& forward = ploughButton({.forward = true});
  engine.step(kFrame);
  down(forward);
  run(0.5, *plough);
  // No release is sent here; hiding the group alone has to clear the flag and restore the idle
  // state, before another frame runs.
  ploughGroup->setActive(false);
  EXPECT_FALSE(Plough::pressingForward);
  EXPECT_EQ(ploughState(), kIdle);
  const Vec3 at = plough->position();
  run(0.5, *plough);
  EXPECT_NEAR((plough->position() - at).length(), 0.0f, 1e-9f);

  // A flag left set while the group was hidden is cleared when it shows again.
  Plough::pressingForward = true;
  ploughGroup->setActive(true);
  EXPECT_FALSE(Plough::pressingForward);
  EXPECT_NEAR(run(0.5, *plough), 0.0, 1e-9);
}

TEST_F(AnimalVehiclesTest, CartWalksWithTurningWheelsAndStopsThemWhenIdle) {
  Object& forward = cartButton({.forward = true}, 0, 1.5f);
  engine.step(kFrame);
  // Switched off first so that the later check proves the press turned the wheels on.
  wheels->setEnabled(false);
  down(forward);
  EXPECT_EQ(cartOx->getInteger("State"), 1) << "default walk value on the default parameter";
  EXPECT_TRUE(wheels->enabled());
  EXPECT_NEAR(run(1.0, *cart), 1.5, 1e-3);
  up(forward);
  EXPECT_EQ(cartOx->getInteger("State"), 0);
  EXPECT_FALSE(wheels->enabled());
}

TEST_F(AnimalVehiclesTest, HidingTheCartGroupWhileHeldStopsTheCartAndItsWheels) {
  Object& left = cartButton({.left = true});
  engine.step(kFrame);
  down(left);
  cartGroup->setActive(false);
  EXPECT_FALSE(Cart::pressingleft);
  EXPECT_EQ(cartOx->getInteger("State"), 0);
  EXPECT_FALSE(wheels->enabled());
  EXPECT_NEAR(run(0.5, *cart), 0.0, 1e-9);
}

TEST_F(AnimalVehiclesTest, CartAndPloughFlagsAreIndependent) {
  Object& cartForward = cartButton({.forward = true});
  Object& ploughLeft = ploughButton({.left = true});
  engine.step(kFrame);

  down(cartForward);
  EXPECT_TRUE(Cart::pressingForward);
  EXPECT_FALSE(Plough::pressingForward || Plough::pressingleft || Plough::pressingRight);
  EXPECT_NEAR(run(0.5, *plough), 0.0, 1e-9) << "a cart button never moves the plough";
  // Released before the plough's turn, since the checks below expect the cart's flags to be clear.
  up(cartForward);

  down(ploughLeft);
  EXPECT_TRUE(Plough::pressingleft);
  EXPECT_FALSE(Cart::pressingForward || Cart::pressingleft || Cart::pressingRight);
  EXPECT_NEAR(run(0.5, *cart), 0.0, 1e-9);
}

TEST_F(AnimalVehiclesTest, NothingMovesWhileTheGameIsPaused) {
  Object& forward = ploughButton({.forward = true});
  engine.step(kFrame);
  down(forward);
  // Frames still run with the button held, but at zero time scale a per-second movement adds
  // nothing.
  engine.setTimeScale(0);
  EXPECT_NEAR(run(1.0, *plough), 0.0, 1e-9);
}

}  // namespace

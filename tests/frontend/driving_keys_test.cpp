// The desktop's driving keys on the animal-drawn vehicles (they hold the
// vehicle's own buttons) and the driving hint of each control scheme.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/driving_buttons.h"
#include "app/recorder.h"
#include "frontend/driving_controls.h"
#include "game/register.h"
#include "game/vehicles/custom_cart_controller_script.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/media/media.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;

namespace {

// What the window tells a --record session, in order.
struct HeardPresses final : Recorder {
  // Grows over the whole test and is never cleared, so a check of one step has to skip what was
  // heard earlier.
  std::vector<std::string> heard;
  void click(Button&, const char*) override {}
  void pressBegin(PressArea& p) override { heard.push_back("down " + p.object().name()); }
  void pressEnd(PressArea& p) override { heard.push_back("up " + p.object().name()); }
  void slide(Slider&, float) override {}
  void drivingInputs(DrivingUI&) override {}
  void appForeground(bool) override {}
  void adClosed() override {}
  void shown(Object&, bool, const char*) override {}
};

// An animal cart with its three buttons, as the gameplay scene lays them out.
class CartButtons : public ::testing::Test {
 protected:
  // The order matters: button() takes the cart's Animator and Animation and parents each button to
  // the group, so all of these must exist first.
  void SetUp() override {
    registerPlatformTypes();
    registerGameTypes();
    cart = &e.createObject("Cart", nullptr, true);
    cart->add<Animator>();
    cart->add<Animation>();
    group = &e.createObject("CartButtons", nullptr, true);
    forward = &button("Forward", [](auto& s) { s.isForwardButton = true; });
    left = &button("Left", [](auto& s) { s.isLeftTurnButton = true; });
    right = &button("Right", [](auto& s) { s.isRightTurnButton = true; });
  }
  template <class Roles>
  PressArea& button(const char* name, Roles roles) {
    // The object's name is also what HeardPresses writes down, so the expected strings in the
    // tests depend on it. `roles` sets the flag that makes the script a forward, left or right
    // button.
    Object& o = e.createObject(name, group, true);
    PressArea& area = o.add<PressArea>();
    auto& script = o.add<CustomCartControllerScript>();
    script.playerObj = Ref<Object>(cart);
    script.oxAnimator = Ref<Animator>(cart->get<Animator>());
    script.wheelsAnimation = Ref<Animation>(cart->get<Animation>());
    script.turnSpeed = 30;
    roles(script);
    return area;
  }
  static DrivingControls::Keys keys(bool up, bool left, bool right, bool down = false) {
    DrivingControls::Keys k;
    k.up = up, k.left = left, k.right = right, k.down = down;
    return k;
  }

  Engine e;
  Object* cart = nullptr;
  Object* group = nullptr;
  PressArea *forward = nullptr, *left = nullptr, *right = nullptr;
  // Remembers between apply() calls which buttons the keys are holding, so the steps of a test
  // must share this one object.
  ButtonKeys buttonKeys;
  HeardPresses recorder;
};

}  // namespace

TEST_F(CartButtons, TheFinderTakesTheShownButtonsOfAnyVehicleOrAllButtonsOfOne) {
  // A null vehicle means any vehicle, but only buttons that are shown. A given vehicle means only
  // the buttons whose script points at it, hidden ones included. The left turn is the script's
  // turnSpeed of 30 with its sign reversed.
  DrivingButtons b = findDrivingButtons(e, nullptr);
  EXPECT_EQ(b.forward.get(), forward);
  EXPECT_EQ(b.left.get(), left);
  EXPECT_EQ(b.right.get(), right);
  EXPECT_EQ(b.vehicle, cart);
  EXPECT_FLOAT_EQ(b.leftTurn, -30);
  group->setActive(false);
  EXPECT_FALSE(findDrivingButtons(e, nullptr).any());   // hidden: nothing for the keys
  EXPECT_TRUE(findDrivingButtons(e, cart).any());       // a scenario still finds them by vehicle
  Object& other = e.createObject("Plough", nullptr, true);
  EXPECT_FALSE(findDrivingButtons(e, &other).any());
}

TEST_F(CartButtons, ArrowKeysHoldTheButtonsAsFingersWouldAndTheRecorderHearsFirst) {
  // The keys of each step are the full state of the keyboard at that moment, not a change; apply()
  // works out the presses and releases from what it already holds.
  struct Step {
    DrivingControls::Keys keys;
    bool wantForward, wantLeft, wantRight;
    std::vector<std::string> heard;  // new since the step before
  } steps[] = {
      {keys(true, false, false), true, false, false, {"down Forward"}},
      {keys(true, true, false), true, true, false, {"down Left"}},
      {keys(true, true, false), true, true, false, {}},           // held keys press nothing again
      {keys(false, true, false), false, true, false, {"up Forward"}},
      {keys(false, true, true), false, true, true, {"down Right"}},  // both turns, as two fingers
      {keys(false, false, false, true), false, false, false, {"up Left", "up Right"}},  // down: no reverse
  };
  size_t seen = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    buttonKeys.apply(e, s.keys, &recorder);
    EXPECT_EQ(CustomCartControllerScript::pressingForward, s.wantForward) << "step " << i;
    EXPECT_EQ(CustomCartControllerScript::pressingleft, s.wantLeft) << "step " << i;
    EXPECT_EQ(CustomCartControllerScript::pressingRight, s.wantRight) << "step " << i;
    // Takes only the entries added by this step. After step 0 `seen` is 1, so step 1 compares just
    // "down Left" and not the earlier "down Forward".
    std::vector<std::string> fresh(recorder.heard.begin() + static_cast<long>(seen), recorder.heard.end());
    EXPECT_EQ(fresh, s.heard) << "step " << i;
    seen = recorder.heard.size();
  }
}

TEST_F(CartButtons, AKeyLeavesAFingersPressAndPressesNoHiddenOrGreyedButton) {
  // Pressed directly on the area, so the recorder is not told. The key then finds the button
  // already down and does not take it over, which is why letting go of the key leaves it down and
  // nothing is heard.
  forward->pressBegin();  // a finger on forward
  buttonKeys.apply(e, keys(true, false, false), &recorder);
  buttonKeys.apply(e, keys(false, false, false), &recorder);
  EXPECT_TRUE(forward->pressed());  // the key let go of nothing it had not pressed
  EXPECT_TRUE(recorder.heard.empty());
  // The finger lifts before the next part, so no press is left over.
  forward->pressEnd();

  left->interactable = false;
  right->object().setActive(false);
  buttonKeys.apply(e, keys(false, true, true), &recorder);
  EXPECT_FALSE(left->pressed());
  EXPECT_FALSE(right->pressed());
}

TEST_F(CartButtons, AHeldButtonLetsGoWhenHiddenOrTheWindowLosesFocus) {
  buttonKeys.apply(e, keys(true, true, false), &recorder);
  ASSERT_TRUE(forward->pressed() && left->pressed());
  // The left key is still down in the next apply(), so it is the hiding alone that releases the
  // button. Forward stays held, which leaves releaseAll() something to let go of and makes it
  // return true.
  left->object().setActive(false);
  buttonKeys.apply(e, keys(true, true, false), &recorder);
  EXPECT_FALSE(left->pressed());
  EXPECT_TRUE(buttonKeys.releaseAll(&recorder));
  EXPECT_FALSE(forward->pressed());
  // The flag is static and outlives the fixture, so the release has to reach the script as well as
  // the press area.
  EXPECT_FALSE(CustomCartControllerScript::pressingForward);
}

TEST_F(CartButtons, OneButtonOfTwoRolesStaysHeldWhileEitherKeyIs) {
  Object& both = e.createObject("ForwardLeft", group, true);
  PressArea& area = both.add<PressArea>();
  auto& s = both.add<CustomCartControllerScript>();
  s.playerObj = Ref<Object>(cart);
  s.oxAnimator = Ref<Animator>(cart->get<Animator>());
  s.wheelsAnimation = Ref<Animation>(cart->get<Animation>());
  s.isForwardButton = s.isLeftTurnButton = true;
  // With the single-role buttons hidden, the new button is the only one shown for both forward and
  // left.
  forward->object().setActive(false);
  left->object().setActive(false);
  buttonKeys.apply(e, keys(true, true, false), &recorder);
  EXPECT_TRUE(area.pressed());
  // Letting go of one key must not release a button the other key still needs. Three apply() calls
  // therefore give one "down" and one "up", not a pair for each role.
  buttonKeys.apply(e, keys(false, true, false), &recorder);
  EXPECT_TRUE(area.pressed());
  buttonKeys.apply(e, keys(false, false, false), &recorder);
  EXPECT_FALSE(area.pressed());
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"down ForwardLeft", "up ForwardLeft"}));
}

TEST(DrivingHintTest, NamesTheControlsOfTheChosenSchemeAndTheKeysWhereThereAreKeys) {
  registerPlatformTypes();
  Engine e;
  Object& o = e.createObject("steering_hint", nullptr, true);
  Text& text = o.add<Text>();
  DrivingHint& hint = o.add<DrivingHint>();
  hint.touchText = "arrows";
  hint.wheelText = "wheel";
  hint.tiltText = "tilt";
  hint.keysText = "keys";
  struct Case {
    ControlScheme scheme;
    bool keyboard;
    const char* want;
  } cases[] = {
      {ControlScheme::TouchButtons, false, "arrows"},
      {ControlScheme::SteeringWheel, false, "wheel"},
      {ControlScheme::Tilt, false, "tilt"},
      {ControlScheme::Tilt, true, "tilt \u00b7 keys"},
  };
  for (const Case& c : cases) {
    VehicleKit::scheme = c.scheme;
    e.device().keyboard = c.keyboard;
    // Called by hand, so no engine step is needed; it writes the hint into the Text on the same
    // object.
    hint.onFrame();
    EXPECT_EQ(text.text, c.want);
  }
  // With no text for the scheme the keys' text stands alone, without the separating dot.
  hint.tiltText.clear();
  EXPECT_EQ(hint.textFor(ControlScheme::Tilt, true), "keys");
  // This test has no fixture to put the shared scheme back, so it does so itself.
  VehicleKit::reset();
}

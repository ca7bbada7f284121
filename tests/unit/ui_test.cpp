// UI controls: scene bindings and their argument conversion, button clicks,
// the image fill, sliders and press areas.
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"

using namespace farm;

namespace {

// A behaviour whose operations record what reached them.
class UiProbe : public Behaviour {
 public:
  // One entry for each recorded call, in order, so its size shows how many calls arrived and its
  // contents show which.
  std::vector<std::string> got;
  void Ping() { got.push_back("Ping"); }
  void TakeInt(int v) { got.push_back("int " + std::to_string(v)); }
  // std::to_string prints six decimals, so 2.5 is recorded as "float 2.500000".
  void TakeFloat(float v) { got.push_back("float " + std::to_string(v)); }
  void TakeBool(bool v) { got.push_back(v ? "bool true" : "bool false"); }
  void TakeString(const std::string& v) { got.push_back("string " + v); }
  void TakeObject(Object* o) { got.push_back("object " + (o ? o->name() : std::string("none"))); }
  // Throws without recording, so a failed call shows up only in the error log.
  void Fail() { throw std::runtime_error("probe failed"); }
  void onPressBegin() override { got.push_back("begin"); }
  void onPressEnd() override { got.push_back("end"); }
};

// Has none of the probe's operations: the binding must look past it.
class UiBystander : public Behaviour {
 public:
  int pressed = 0;
  void onPressBegin() override {
    // Counted before the throw, so the count proves the call arrived even though it failed.
    ++pressed;
    throw std::runtime_error("bystander broke");
  }
};

// The registry is global and outlives each test's engine, so the static guard registers the types
// a single time for the whole process.
void registerOnce() {
  static const bool done = [] {
    registerPlatformTypes();
    registerGameTypes();
    registerPlatformTypes();
    // Operations are found by these names. The press handlers are not listed because they are
    // reached as virtual functions, not by name.
    Bind<UiProbe>("UiProbe")
        .method("Ping", &UiProbe::Ping)
        .method("TakeInt", &UiProbe::TakeInt)
        .method("TakeFloat", &UiProbe::TakeFloat)
        .method("TakeBool", &UiProbe::TakeBool)
        .method("TakeString", &UiProbe::TakeString)
        .method("TakeObject", &UiProbe::TakeObject)
        .method("Fail", &UiProbe::Fail);
    Bind<UiBystander>("UiBystander");
    return true;
  }();
  (void)done;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerOnce();
    engine.log().addListener([this](LogLevel l, const std::string& t) {
      if (l == LogLevel::Error) errors.push_back(t);
    });
    // Built hidden and shown only after both behaviours are on it. The bystander goes on before
    // the probe: a lookup that stopped at the first behaviour would miss the operations, and the
    // press test needs its throw to come first.
    target = &engine.createObject("Target", nullptr, false);
    target->add<UiBystander>();
    probe = &target->add<UiProbe>();
    target->setActive(true);
  }

  // Follows the same order as the target: created hidden, given its component, then shown.
  Button& button(const std::string& name = "Button") {
    Object& o = engine.createObject(name, nullptr, false);
    Button& b = o.add<Button>();
    o.setActive(true);
    return b;
  }

  Engine engine;
  std::vector<std::string> errors;
  Object* target = nullptr;
  UiProbe* probe = nullptr;
};

TEST_F(UiTest, BindingConvertsTheArgumentToTheOperationsKind) {
  // The TakeObject case names this object, so it must exist before the bindings run.
  engine.createObject("Barn");
  struct Case {
    std::string call, arg, expect;
  } cases[] = {
      {"Ping", "", "Ping"},
      {"Ping", "7", "Ping"},  // an operation without argument ignores the text
      {"TakeInt", "3", "int 3"},
      {"TakeInt", "-12", "int -12"},
      {"TakeInt", "", "int 0"},  // empty: called without an argument
      {"TakeFloat", "2.5", "float 2.500000"},
      {"TakeBool", "true", "bool true"},
      {"TakeBool", "0", "bool false"},
      {"TakeString", "hello there", "string hello there"},
      {"TakeObject", "Barn", "object Barn"},
  };
  for (const auto& c : cases) {
    probe->got.clear();
    EXPECT_TRUE(runBinding(engine, target, c.call, c.arg, "test")) << c.call << " " << c.arg;
    ASSERT_EQ(probe->got.size(), 1u) << c.call << " " << c.arg;
    EXPECT_EQ(probe->got[0], c.expect);
  }
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(UiTest, BindingFailuresAreLoggedAndCallNothing) {
  struct Case {
    // False passes a null target, which must be reported and not followed.
    bool hasTarget;
    std::string call, arg, logged;
  } cases[] = {
      {true, "NoSuchOp", "", "no operation named 'NoSuchOp'"},
      {false, "Ping", "", "has no target"},
      {true, "TakeInt", "abc", "cannot take 'abc' as int"},
      {true, "TakeInt", "2.5", "cannot take '2.5' as int"},
      {true, "TakeBool", "maybe", "cannot take 'maybe' as bool"},
      {true, "TakeObject", "Nowhere", "cannot take 'Nowhere' as object"},
  };
  for (const auto& c : cases) {
    errors.clear();
    probe->got.clear();
    // The last argument is the caller's label. It has to appear in the error, so that the control
    // with the bad binding can be found.
    EXPECT_FALSE(runBinding(engine, c.hasTarget ? target : nullptr, c.call, c.arg, "Button X"));
    EXPECT_TRUE(probe->got.empty()) << c.call;
    ASSERT_EQ(errors.size(), 1u) << c.call;
    EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Button X"), std::string::npos) << errors[0];
  }
}

TEST_F(UiTest, BindingToADestroyedTargetIsAnError) {
  Button& b = button();
  // The three lists run in parallel: entry i of each together makes binding i, so they must be
  // kept the same length.
  b.onClickTargets = {Ref<Object>(target)};
  b.onClickCalls = {"Ping"};
  b.onClickArgs = {""};
  engine.destroy(target);
  // The step lets the destruction finish. The button's reference is then empty, and the click
  // reports the same error as a binding that had no target to begin with.
  engine.step(1.0 / 60);
  b.click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("has no target"), std::string::npos);
}

TEST_F(UiTest, ClickRunsBindingsThenListenersEachGuarded) {
  Button& b = button();
  std::vector<std::string> order;
  b.onClickTargets = {Ref<Object>(target), Ref<Object>(target), Ref<Object>(target)};
  b.onClickCalls = {"Fail", "TakeInt", "Ping"};
  b.onClickArgs = {"", "4", ""};
  b.addListener([&] {
    // The count is taken while the listener runs. It must be 2, from TakeInt and Ping, which
    // proves that the bindings come before the listeners; Fail adds nothing.
    order.push_back("first listener, probe has " + std::to_string(probe->got.size()));
    throw std::runtime_error("listener broke");
  });
  b.addListener([&] { order.push_back("second listener"); });
  b.click();
  // The failing operation and listener are logged; everything after them still runs.
  EXPECT_EQ(probe->got, (std::vector<std::string>{"int 4", "Ping"}));
  EXPECT_EQ(order, (std::vector<std::string>{"first listener, probe has 2", "second listener"}));
  // One error from the Fail binding and one from the first listener.
  EXPECT_EQ(errors.size(), 2u);
  b.removeAllListeners();
  EXPECT_EQ(b.listenerCount(), 0u);
}

TEST_F(UiTest, ClickIgnoresShownAndInteractableButCanBeClickedDoesNot) {
  Button& b = button();
  int clicks = 0;
  b.addListener([&] { ++clicks; });
  EXPECT_TRUE(b.canBeClicked());

  b.interactable = false;
  EXPECT_FALSE(b.canBeClicked());
  // click() itself checks nothing here, so code can press a button that is switched off. Whoever
  // passes on a player's press has to ask canBeClicked() first.
  b.click();
  EXPECT_EQ(clicks, 1);

  b.interactable = true;
  b.object().setActive(false);
  EXPECT_FALSE(b.canBeClicked());
  b.click();
  EXPECT_EQ(clicks, 2);

  // Shown again, so that only the disabled component can make the next answer false.
  b.object().setActive(true);
  b.setEnabled(false);
  EXPECT_FALSE(b.canBeClicked());
}

TEST_F(UiTest, ImageFillIsClampedFromCodeAndFromSceneValues) {
  Object& o = engine.createObject("Bar", nullptr, false);
  Image& img = o.add<Image>();
  // Sets the fill through the registered field, the way scene values arrive, and not through the
  // setter. Both ways must clamp to 0..1.
  const FieldInfo* field = Registry::global().of<Image>()->findField("fillAmount");
  ASSERT_NE(field, nullptr);
  struct Case {
    Value in;
    float expect;
  } cases[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {2, 1.0f}, {0, 0.0f}};
  for (const auto& c : cases) {
    // None of the cases expects 0.5, so a set that did nothing would be caught.
    img.setFillAmount(0.5f);
    ASSERT_TRUE(field->set(img, 0, c.in));
    EXPECT_FLOAT_EQ(img.fillAmount(), c.expect) << valueToString(c.in);
    Value read = field->get(img, 0);
    // The field reads back as a float even where an int went in: the int 2 is converted, clamped
    // and read as 1.0.
    ASSERT_TRUE(std::holds_alternative<float>(read));
    EXPECT_FLOAT_EQ(std::get<float>(read), c.expect);
  }
  for (float f : {-2.0f, 0.4f, 7.0f}) {
    img.setFillAmount(f);
    EXPECT_FLOAT_EQ(img.fillAmount(), f < 0 ? 0 : (f > 1 ? 1 : f));
  }
  // A value of the wrong kind is refused with false, whereas one out of range is accepted and
  // clamped.
  EXPECT_FALSE(field->set(img, 0, Value{std::string("full")}));
}

TEST_F(UiTest, SliderClampsAndNotifiesOnlyOnChange) {
  Object& o = engine.createObject("Volume", nullptr, false);
  Slider& s = o.add<Slider>();
  s.minValue = 0;
  s.maxValue = 10;
  o.setActive(true);
  std::vector<float> heard;
  s.addListener([&](float v) { heard.push_back(v); });
  // The value is clamped before it is compared with the current one. So 25 becomes 10 and is
  // heard, while 30 also becomes 10 and stays silent: five calls, three notices.
  s.setValue(4);
  s.setValue(4);    // unchanged: no notice
  s.setValue(25);   // clamped to 10
  s.setValue(30);   // still 10: no notice
  s.setValue(-3);   // clamped to 0
  EXPECT_EQ(heard, (std::vector<float>{4, 10, 0}));
  EXPECT_FLOAT_EQ(s.value, 0);
}

TEST_F(UiTest, PressAreaReachesEveryBehaviourOfItsObject) {
  // Added last, to an object already shown; it must still reach the behaviours that were there
  // before it.
  PressArea& area = target->add<PressArea>();
  area.pressBegin();
  // The area counts as pressed even though a behaviour threw while being told.
  EXPECT_TRUE(area.pressed());
  area.pressEnd();
  EXPECT_FALSE(area.pressed());
  // The bystander throws on press-begin; the probe after it is still told.
  EXPECT_EQ(target->get<UiBystander>()->pressed, 1);
  EXPECT_EQ(probe->got, (std::vector<std::string>{"begin", "end"}));
  // Only the press is logged: the bystander does not override onPressEnd, so the release raises
  // nothing.
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(UiTest, SceneFilesCanNameEveryControlMediaAndKitType) {
  for (const char* name :
       {"Button", "Text", "Image", "UiRect", "Slider", "PressArea", "Canvas", "AnimationClip",
        "Animation", "Animator", "AudioSource", "SpriteRenderer", "ParticleEffect",
        "RainCameraEffect", "Camera", "NavAgent", "CarController", "FollowCamera", "DrivingUI"}) {
    const TypeInfo* t = Registry::global().find(name);
    ASSERT_NE(t, nullptr) << name;
    // Being known by name is not enough; without a factory no instance can be made from that name.
    EXPECT_TRUE(t->factory) << name;
  }
  const TypeInfo* button = Registry::global().find("Button");
  // Fields are looked up by their text name, so renaming one in the registration breaks every
  // scene that uses it.
  EXPECT_NE(button->findField("onClickCalls"), nullptr);
  EXPECT_NE(button->findField("interactable"), nullptr);
}

}  // namespace

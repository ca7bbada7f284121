// The windowed frontend's logic that needs no window: canvas fitting and UI
// layout, which control a press reaches, the driving controls, clip names,
// the mixer, the view maths, blob shadows and particles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontend/ad_overlay.h"
#include "frontend/audio_mixer.h"
#include "frontend/driving_controls.h"
#include "frontend/pointer_input.h"
#include "frontend/rain_overlay.h"
#include "frontend/renderer.h"
#include "frontend/scene_scan.h"
#include "frontend/shortcuts.h"
#include "frontend/ui_layout.h"
#include "frontend/view_math.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/media/media.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;

namespace {

// The platform's and the game's types; each set registers once per process.
void registerOnce() {
  // Tests that build components call this for themselves, so each still works when run alone
  // through a gtest filter or in another order.
  registerPlatformTypes();
  registerGameTypes();
}

// A canvas of UI objects made hidden, filled, then shown.
class UiFixture : public ::testing::Test {
 protected:
  // The canvas starts inactive while the objects put under it are made active, so they count as
  // hidden until show() switches on this one root. A test that skips show() gets no nodes for
  // them.
  void SetUp() override {
    registerOnce();
    canvas = &e.createObject("Canvas", nullptr, false);
    canvas->add<Canvas>();
  }
  // Anchor and pivot are fractions from the top-left corner with y growing downwards, and offset
  // and size are canvas units. Anchored at {0.5, 0.5} with no offset, a 200 by 80 rect on a 1280
  // by 720 canvas covers x 540..740 and y 320..400, which is why so many presses below land at
  // 640, 360.
  Object& rect(const char* name, Object* parent, Vec3 anchor, Vec3 offset, Vec3 size, Vec3 pivot = {0.5f, 0.5f, 0}) {
    Object& o = e.createObject(name, parent, true);
    auto& r = o.add<UiRect>();
    r.anchor = anchor;
    r.offset = offset;
    r.size = size;
    r.pivot = pivot;
    return o;
  }
  Button& button(const char* name, Object* parent, Vec3 offset, Vec3 size = {200, 80, 0}) {
    Object& o = rect(name, parent, {0.5f, 0.5f, 0}, offset, size);
    return o.add<Button>();
  }
  void show() { canvas->setActive(true); }
  // Collects the scene afresh and then rebuilds the nodes, so call it again after changing
  // anything the layout depends on. It returns the fixture's own member, so a node index taken
  // earlier need not hold after another call. At the default size the scale is 1, and window
  // pixels equal canvas units.
  const UiLayout& layout(float w = 1280, float h = 720, SafeInsets insets = {}) {
    scan.collect(e);
    ui.build(scan.canvases, w, h, insets);
    return ui;
  }
  // Finds the node by the object's address. An object that was left out, such as a hidden one,
  // gives -1, which becomes a huge index once cast to size_t, so callers index with it just where
  // the node must exist.
  int nodeOf(const Object& o) const {
    for (size_t i = 0; i < ui.nodes().size(); ++i)
      if (ui.nodes()[i].object == &o) return static_cast<int>(i);
    return -1;
  }

  // Declared before the scan and the layout because members are destroyed in reverse order: the
  // nodes point at objects of this engine, so the engine has to go last.
  Engine e;
  Object* canvas = nullptr;
  SceneScan scan;
  UiLayout ui;
};

}  // namespace

// ---------------------------------------------------------------- canvas and layout

TEST(CanvasFit, TheDesignFitsInsideAndTheCanvasGrowsAlongTheLongerSide) {
  // The scale is the smaller of w / 1280 and h / 720, and the canvas is the window divided by it.
  // For 1600 by 600 the ratios are 1.25 and 0.833, so 0.833 wins and the canvas is 1600 / 0.833 =
  // 1920 wide and 720 high.
  struct Case {
    float w, h, scale, cw, ch;
  } cases[] = {
      {1280, 720, 1, 1280, 720},
      {2560, 1440, 2, 1280, 720},
      {640, 360, 0.5f, 1280, 720},
      {1920, 720, 1, 1920, 720},        // a long phone: wider canvas
      {1600, 600, 600.0f / 720, 1920, 720},
      {1024, 768, 0.8f, 1280, 960},     // a tablet: taller canvas
  };
  for (const auto& c : cases) {
    CanvasFit f = fitCanvas(c.w, c.h);
    EXPECT_NEAR(f.scale, c.scale, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(f.width, c.cw, 1e-2) << c.w << "x" << c.h;
    EXPECT_NEAR(f.height, c.ch, 1e-2) << c.w << "x" << c.h;
  }
  // The plain formula would give scale 0 here, and dividing the window by it would be 0 / 0. A
  // scale of 1 keeps later divisions finite.
  CanvasFit none = fitCanvas(0, 0);  // a minimised window keeps a usable canvas
  EXPECT_EQ(none.scale, 1);
}

// A phone's notch and rounded corners: the design fits in what the insets
// leave, the canvas still spans the window.
TEST(CanvasFit, TheDesignFitsInsideWhatTheInsetsLeave) {
  // Insets are given as top, right, bottom, left in window pixels, and expected as canvas units.
  // In the first case the height leaves (390 - 21) / 720 = 0.5125 and the width (844 - 94) / 1280
  // = 0.586, so 0.5125 is the scale and the 47 pixel notch becomes 91.7 units. In the fourth, 400
  // + 100 of 844 pixels is over half, so both are dropped and the scale is 390 / 720.
  struct Case {
    float w, h;
    SafeInsets in;
    float scale, left, right, bottom;
  } cases[] = {
      {844, 390, {0, 47, 21, 47}, (390.0f - 21) / 720, 47 / ((390.0f - 21) / 720), 47 / ((390.0f - 21) / 720),
       21 / ((390.0f - 21) / 720)},
      {1280, 720, {0, 0, 0, 0}, 1, 0, 0, 0},
      {1280, 720, {0, 200, 0, 0}, 1080.0f / 1280, 0, 200 / (1080.0f / 1280), 0},  // wide inset: narrower design
      {844, 390, {0, 400, 0, 100}, 390.0f / 720, 0, 0, 0},    // half the window and more: not a notch, ignored
      {844, 390, {0, -5, 0, 0}, 390.0f / 720, 0, 0, 0},       // negative: none
  };
  for (const auto& c : cases) {
    CanvasFit f = fitCanvas(c.w, c.h, c.in);
    EXPECT_NEAR(f.scale, c.scale, 1e-4) << c.w << "x" << c.h << " right " << c.in.right;
    // The whole window is divided by the scale, not the part the insets leave: 844 / 0.5125 is
    // about 1647 units. Code that places things from a canvas edge therefore has to take off the
    // safe margins itself.
    EXPECT_NEAR(f.width, c.w / c.scale, 1e-2);
    EXPECT_NEAR(f.height, c.h / c.scale, 1e-2);
    EXPECT_NEAR(f.safeLeft, c.left, 1e-2);
    EXPECT_NEAR(f.safeRight, c.right, 1e-2);
    EXPECT_NEAR(f.safeBottom, c.bottom, 1e-2);
  }
}

TEST_F(UiFixture, AnchoredControlsKeepClearOfTheInsetsAndPressesStillReachThem) {
  Object& pause = rect("pause", canvas, {0, 0, 0}, {10, 10, 0}, {80, 80, 0}, {0, 0, 0});
  pause.add<Button>();
  Object& gas = rect("gas", canvas, {1, 1, 0}, {-10, -10, 0}, {100, 100, 0}, {1, 1, 0});
  gas.add<Button>();
  show();
  const SafeInsets notch{0, 47, 21, 47};
  const UiLayout& ui = layout(844, 390, notch);
  // Rects are in canvas units, so each is multiplied by the scale before it is compared with
  // pixels. With k = 0.5125 the pause button's left edge is at 47 + 5.1 = 52.1 pixels, and the
  // right edge of gas at 844 - 47 - 5.1 = 791.9.
  const float k = ui.fit().scale;
  const Rect2 p = ui.nodes()[static_cast<size_t>(nodeOf(pause))].rect;
  const Rect2 g = ui.nodes()[static_cast<size_t>(nodeOf(gas))].rect;
  EXPECT_NEAR(p.x * k, 47 + 10 * k, 1e-2);  // beside the notch, not under it
  EXPECT_NEAR(p.y * k, 10 * k, 1e-2);
  EXPECT_NEAR((g.x + g.w) * k, 844 - 47 - 10 * k, 1e-2);
  EXPECT_NEAR((g.y + g.h) * k, 390 - 21 - 10 * k, 1e-2);
  // A finger at the control's centre on the screen reaches it.
  EXPECT_EQ(ui.hitTest(ui.toCanvas((p.x + p.w / 2) * k), ui.toCanvas((p.y + p.h / 2) * k)).control, nodeOf(pause));
}

TEST(PlaceRect, AnchorPivotOffsetAndScale) {
  registerOnce();
  const Rect2 parent{100, 50, 400, 200};
  // The pivot point sits at the parent's corner plus anchor times parent size plus offset, and the
  // rect is hung from it by pivot times scaled size. For the bottom-right case x is 100 + 400 - 10
  // - 50 = 440 and y is 50 + 200 - 10 - 30 = 210. In the scaled case the centre stays at 300, 150
  // while the size becomes 200 by 20, giving 200, 140.
  struct Case {
    const char* what;
    Vec3 anchor, pivot, offset, size, scale;
    Rect2 want;
  } cases[] = {
      {"centred", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}, {100, 40, 0}, {1, 1, 1}, {250, 130, 100, 40}},
      {"top-left corner", {0, 0, 0}, {0, 0, 0}, {10, 20, 0}, {50, 30, 0}, {1, 1, 1}, {110, 70, 50, 30}},
      {"bottom-right corner", {1, 1, 0}, {1, 1, 0}, {-10, -10, 0}, {50, 30, 0}, {1, 1, 1}, {440, 210, 50, 30}},
      {"scaled about its pivot", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}, {100, 40, 0}, {2, 0.5f, 1},
       {200, 140, 200, 20}},
  };
  for (const auto& c : cases) {
    UiRect r;
    r.anchor = c.anchor;
    r.pivot = c.pivot;
    r.offset = c.offset;
    r.size = c.size;
    Rect2 got = placeRect(parent, r, c.scale);
    EXPECT_NEAR(got.x, c.want.x, 1e-3) << c.what;
    EXPECT_NEAR(got.y, c.want.y, 1e-3) << c.what;
    EXPECT_NEAR(got.w, c.want.w, 1e-3) << c.what;
    EXPECT_NEAR(got.h, c.want.h, 1e-3) << c.what;
  }
}

TEST_F(UiFixture, NestedRectsFollowTheirParentsAndHiddenOnesAreLeftOut) {
  Object& panel = rect("Panel", canvas, {1, 0, 0}, {-20, 20, 0}, {300, 200, 0}, {1, 0, 0});
  Object& inner = rect("Inner", &panel, {0, 1, 0}, {0, 0, 0}, {100, 50, 0}, {0, 1, 0});
  Object& plain = e.createObject("NoRect", &panel, true);  // fills its parent
  Object& gone = rect("Hidden", &panel, {0.5f, 0.5f, 0}, {0, 0, 0}, {10, 10, 0});
  gone.setActive(false);
  show();
  layout();
  int p = nodeOf(panel), i = nodeOf(inner), n = nodeOf(plain);
  // These are ASSERTs because the indices are cast to size_t below: a -1 has to end the test here
  // rather than read far outside the node list.
  ASSERT_GE(p, 0);
  ASSERT_GE(i, 0);
  ASSERT_GE(n, 0);
  EXPECT_EQ(nodeOf(gone), -1);
  const Rect2& pr = ui.nodes()[static_cast<size_t>(p)].rect;
  // With anchor and pivot both at the top right, the offset of -20 puts the right edge at 1260 and
  // so the left edge at 960. Inner uses the bottom-left corner in the same way, so it shares the
  // panel's left and bottom edges.
  EXPECT_FLOAT_EQ(pr.x, 1280 - 20 - 300);
  EXPECT_FLOAT_EQ(pr.y, 20);
  const Rect2& ir = ui.nodes()[static_cast<size_t>(i)].rect;
  EXPECT_FLOAT_EQ(ir.x, pr.x);
  EXPECT_FLOAT_EQ(ir.y + ir.h, pr.y + pr.h);
  const Rect2& nr = ui.nodes()[static_cast<size_t>(n)].rect;
  EXPECT_FLOAT_EQ(nr.w, pr.w);
  // A node's parent is an index into the same node list, not a pointer.
  EXPECT_EQ(ui.nodes()[static_cast<size_t>(i)].parent, p);
}

TEST_F(UiFixture, AnchoredControlsReachTheEdgesAndDesignPanelsStayWholeInAnyWindow) {
  Object& corner = rect("Corner", canvas, {1, 1, 0}, {0, 0, 0}, {100, 100, 0}, {1, 1, 0});
  Object& panel = rect("Panel", canvas, {0.5f, 0.5f, 0}, {0, 0, 0}, {1280, 720, 0});  // made for the design size
  show();
  // Two wide windows and one tall one, so the canvas grows in each direction. At 1024 by 768 the
  // scale is 0.8 and the canvas 1280 by 960: the 720 high panel starts at y 120, or 96 pixels,
  // while the corner still ends at 960 * 0.8 = 768.
  for (auto [w, h] : {std::pair{1920.0f, 720.0f}, std::pair{1600.0f, 600.0f}, std::pair{1024.0f, 768.0f}}) {
    layout(w, h);
    const float k = ui.fit().scale;
    const Rect2& c = ui.nodes()[static_cast<size_t>(nodeOf(corner))].rect;
    EXPECT_NEAR((c.x + c.w) * k, w, 1e-2) << w << "x" << h;
    EXPECT_NEAR((c.y + c.h) * k, h, 1e-2) << w << "x" << h;
    const Rect2& p = ui.nodes()[static_cast<size_t>(nodeOf(panel))].rect;
    EXPECT_GE(p.x * k, -1e-3) << w << "x" << h;
    EXPECT_GE(p.y * k, -1e-3) << w << "x" << h;
    EXPECT_LE((p.x + p.w) * k, w + 1e-2) << w << "x" << h;
    EXPECT_LE((p.y + p.h) * k, h + 1e-2) << w << "x" << h;
  }
}

TEST_F(UiFixture, TopmostControlTakesThePress) {
  Button& below = button("Below", canvas, {0, 0, 0});
  Button& above = button("Above", canvas, {50, 0, 0});  // later sibling: drawn on top
  Object& label = rect("Label", &below.object(), {0.5f, 0.5f, 0}, {0, 0, 0}, {200, 80, 0});
  label.add<Text>().text = "OK";
  Object& note = rect("Note", canvas, {0, 0, 0}, {0, 0, 0}, {1280, 40, 0}, {0, 0, 0});
  note.add<Text>().text = "a label alone lets presses through";
  show();
  layout();
  // Below covers x 540..740 and Above 590..790, both over y 320..400. So 680 lies in both and 560
  // in Below alone. The note covers the top 40 units, where a press at 100, 20 meets text with no
  // control behind it.
  struct Case {
    const char* what;
    float x, y;
    const Button* want;
  } cases[] = {
      {"overlap goes to the later sibling", 680, 360, &above},
      {"only the lower one here", 560, 360, &below},
      {"nothing there", 100, 600, nullptr},
      {"a free label passes the press on", 100, 20, nullptr},
  };
  for (const auto& c : cases) {
    // A hit carries two indices: node is the topmost thing under the point, and control is what
    // takes the press, or -1 if nothing does. They differ when a child such as a label lies over
    // its button.
    UiLayout::Hit h = ui.hitTest(c.x, c.y);
    const Button* got = h.control >= 0 ? ui.nodes()[static_cast<size_t>(h.control)].button : nullptr;
    EXPECT_EQ(got, c.want) << c.what;
  }
  // The button's own label sits on top of it and hands the press to it.
  UiLayout::Hit onLabel = ui.hitTest(560, 360);
  ASSERT_GE(onLabel.node, 0);
  ASSERT_GE(onLabel.control, 0);
  EXPECT_EQ(ui.nodes()[static_cast<size_t>(onLabel.node)].object, &label);
  EXPECT_EQ(ui.nodes()[static_cast<size_t>(onLabel.control)].button, &below);
}

TEST_F(UiFixture, APanelOverAButtonSwallowsThePress) {
  button("Under", canvas, {0, 0, 0});
  Object& panel = rect("Panel", canvas, {0.5f, 0.5f, 0}, {0, 0, 0}, {600, 400, 0});
  panel.add<Image>();
  show();
  layout();
  // Unlike a free label, an image stops the search even though it has no control to offer. The hit
  // names the panel as its node with control -1, and the button beneath is not reached.
  UiLayout::Hit h = ui.hitTest(640, 360);
  EXPECT_EQ(ui.nodes()[static_cast<size_t>(h.node)].object, &panel);
  EXPECT_EQ(h.control, -1);
}

TEST_F(UiFixture, HigherSortOrderCanvasDrawsAndCatchesOnTop) {
  Button& low = button("Low", canvas, {0, 0, 0});
  Object& top = e.createObject("TopCanvas", nullptr, false);
  top.add<Canvas>().sortOrder = 5;
  Button& high = button("High", &top, {0, 0, 0});
  // The orders are 1 against 5 here, and 1 against 0 further down, while the two buttons cover the
  // same area. The result therefore hangs on sortOrder alone.
  canvas->get<Canvas>()->sortOrder = 1;
  top.setActive(true);
  show();
  layout();
  // Node order is drawing order: a higher index is drawn later and lies on top.
  EXPECT_LT(nodeOf(low.object()), nodeOf(high.object()));
  UiLayout::Hit h = ui.hitTest(640, 360);
  EXPECT_EQ(ui.nodes()[static_cast<size_t>(h.control)].button, &high);
  top.get<Canvas>()->sortOrder = 0;
  layout();
  h = ui.hitTest(640, 360);
  EXPECT_EQ(ui.nodes()[static_cast<size_t>(h.control)].button, &low);
}

// ---------------------------------------------------------------- presses

TEST_F(UiFixture, ButtonClicksOnReleaseOverItWhenItCanBeClicked) {
  Button& b = button("Go", canvas, {0, 0, 0});
  int clicks = 0;
  b.addListener([&] { ++clicks; });
  show();
  layout();
  struct Case {
    const char* what;
    bool interactable, adShowing;
    float upX;
    int want;
  } cases[] = {
      {"press and release on it", true, false, 640, 1},
      {"released off the button", true, false, 100, 0},
      {"not interactable", false, false, 640, 0},
      {"a full-screen ad is up", true, true, 640, 0},
  };
  for (const auto& c : cases) {
    clicks = 0;
    b.interactable = c.interactable;
    // A new router for each case keeps a press from leaking into the next. The button and its
    // listener are shared, which is why the click count and interactable are set again each time.
    PointerRouter r;
    // True means the interface took the press, not that a click will follow: a button that can't
    // be clicked takes it as well.
    EXPECT_TRUE(r.down(PointerRouter::kMouse, 640, 360, ui, false)) << c.what;
    r.move(PointerRouter::kMouse, c.upX, 360, ui);
    r.up(PointerRouter::kMouse, c.upX, 360, ui, c.adShowing);
    EXPECT_EQ(clicks, c.want) << c.what;
  }
}

TEST_F(UiFixture, PressedLookFollowsThePointer) {
  Button& b = button("Go", canvas, {0, 0, 0});
  show();
  layout();
  PointerRouter r;
  r.down(7, 640, 360, ui, false);
  EXPECT_TRUE(r.looksPressed(&b.object()));
  // Leaving the button drops the look but not the press itself, so coming back with the same
  // pointer id restores it without another down().
  r.move(7, 100, 100, ui);
  EXPECT_FALSE(r.looksPressed(&b.object()));
  r.move(7, 650, 360, ui);
  EXPECT_TRUE(r.looksPressed(&b.object()));
  r.up(7, 650, 360, ui, false);
  EXPECT_FALSE(r.looksPressed(&b.object()));
}

TEST_F(UiFixture, PressAreaBeginsOnDownAndEndsOnReleaseWhereverItIsLifted) {
  Object& pedal = rect("Pedal", canvas, {0.5f, 0.5f, 0}, {0, 0, 0}, {200, 200, 0});
  PressArea& p = pedal.add<PressArea>();
  // The centre is at 0.1 of the canvas, 128, 72, so this area covers 78..178 by 22..122, well
  // clear of the pedal at 540..740 by 260..460. The point 10, 10 used below lies on neither.
  Object& other = rect("Other", canvas, {0.1f, 0.1f, 0}, {0, 0, 0}, {100, 100, 0});
  PressArea& q = other.add<PressArea>();
  show();
  layout();
  PointerRouter r;
  r.down(1, 640, 360, ui, false);
  EXPECT_TRUE(p.pressed());
  r.move(1, 650, 370, ui);
  EXPECT_TRUE(p.pressed());
  r.up(1, 650, 370, ui, false);
  EXPECT_FALSE(p.pressed());

  // A drifting thumb keeps its press: off the control, onto another and back.
  r.down(2, 640, 360, ui, false);
  r.move(2, 10, 10, ui);
  EXPECT_TRUE(p.pressed());
  r.move(2, 128, 72, ui);  // over the other area, which the press did not begin on
  EXPECT_TRUE(p.pressed());
  EXPECT_FALSE(q.pressed());
  r.move(2, 640, 360, ui);
  EXPECT_TRUE(p.pressed());
  r.move(2, 10, 10, ui);
  r.up(2, 10, 10, ui, false);  // lifted off it: the press still ends on it
  EXPECT_FALSE(p.pressed());
  r.down(5, 640, 360, ui, false);
  r.up(5, 128, 72, ui, false);  // lifted over the other area: only the first ends
  EXPECT_FALSE(p.pressed());
  EXPECT_FALSE(q.pressed());

  r.down(3, 640, 360, ui, true);  // under a full-screen ad nothing is pressed
  EXPECT_FALSE(p.pressed());
  r.up(3, 640, 360, ui, true);

  // The flag is checked when a press begins, so a new finger on the pedal has no effect from here
  // on.
  p.interactable = false;
  r.down(4, 640, 360, ui, false);
  EXPECT_FALSE(p.pressed());
}

TEST_F(UiFixture, PressEndsWhenItsControlIsHidden) {
  Object& pedal = rect("Pedal", canvas, {0.5f, 0.5f, 0}, {0, 0, 0}, {200, 200, 0});
  PressArea& p = pedal.add<PressArea>();
  show();
  layout();
  PointerRouter r;
  r.down(1, 640, 360, ui, false);
  ASSERT_TRUE(p.pressed());
  pedal.setActive(false);
  // No up() arrives here, so without this call the router would go on holding pointer 1. The
  // layout is neither passed in nor rebuilt and still lists the pedal, so its nodes can't be what
  // tells the router that the control is gone.
  r.dropVanished();
  EXPECT_FALSE(p.pressed());
  EXPECT_FALSE(r.anyHeld());
}

TEST_F(UiFixture, SliderFollowsTheDragWithinItsRange) {
  Object& o = rect("Volume", canvas, {0.5f, 0.5f, 0}, {0, 0, 0}, {400, 40, 0});  // x 440..840
  Slider& s = o.add<Slider>();
  s.minValue = 10;
  s.maxValue = 20;
  s.value = 10;
  show();
  layout();
  PointerRouter r;
  // The value follows the pointer from the first touch, with no move needed: (540 - 440) / 400 is
  // a quarter of the track, and 10 + 0.25 * 10 = 12.5.
  r.down(1, 540, 360, ui, false);
  EXPECT_NEAR(s.value, 12.5f, 1e-4);
  r.move(1, 2000, 360, ui);  // dragged past the end: clamped
  EXPECT_NEAR(s.value, 20, 1e-4);
  r.up(1, 2000, 360, ui, false);
  s.interactable = false;
  // 440 is the left end of the track, so a slider that still listened would jump to 10. Staying at
  // 20 shows the press was ignored.
  r.down(1, 440, 360, ui, false);
  EXPECT_NEAR(s.value, 20, 1e-4);
}

// ---------------------------------------------------------------- driving controls

TEST(DrivingControlsTest, TouchSchemeArrowsAndPedalsWithSeveralFingers) {
  registerOnce();
  DrivingUI d;
  DrivingControls c;
  CanvasFit fit = fitCanvas(1280, 720);
  c.layout(ControlScheme::TouchButtons, fit);
  // Centres of the controls in canvas units, measured from the nearest edges: pedals from the
  // right and bottom, arrows from the left and bottom. They repeat the positions used by
  // DrivingControls, so moving a control there means changing them here and in the tests below.
  const float gasX = 1280 - 105, gasY = 720 - 130, brakeX = 1280 - 235, brakeY = 720 - 105;
  const float rightX = 250, leftX = 95, arrowY = 720 - 105;
  EXPECT_EQ(c.partAt(gasX, gasY), DrivingControls::Part::Gas);
  EXPECT_EQ(c.partAt(640, 100), DrivingControls::Part::None);
  // False tells the caller that no driving control took this finger, so it stays free for
  // something else.
  EXPECT_FALSE(c.down(9, 640, 100));

  c.down(1, gasX, gasY);
  c.down(2, rightX, arrowY);
  // The arguments after the target are the held keys, the tilt and the frame time. Touch alone is
  // at work here, so the first two are empty.
  c.apply(d, {}, 0, 1.0f / 60);
  EXPECT_EQ(d.touchThrottle, 1);
  EXPECT_EQ(d.touchSteer, 1);
  c.up(1);
  c.up(2);
  c.down(3, brakeX, brakeY);
  c.down(4, leftX, arrowY);
  c.apply(d, {}, 0, 1.0f / 60);
  EXPECT_EQ(d.touchThrottle, -1);
  EXPECT_EQ(d.touchSteer, -1);
  // Unlike a PressArea, a pedal is let go as soon as its finger slides off, though finger 3 is
  // still down. Finger 4 goes on holding the left arrow until releaseAll().
  c.move(3, 640, 100);  // slid off the brake
  c.apply(d, {}, 0, 1.0f / 60);
  EXPECT_EQ(d.touchThrottle, 0);
  c.releaseAll();
  c.apply(d, {}, 0, 1.0f / 60);
  EXPECT_EQ(d.touchSteer, 0);
}

TEST(DrivingControlsTest, PedalsAndArrowsKeepClearOfTheInsets) {
  registerOnce();
  DrivingControls plain, notched;
  // The two fits differ in scale as well as margins: 390 / 720 gives a canvas about 1558 wide,
  // 0.5125 one about 1647 wide. Each position therefore has to be worked out from its own fit.
  const CanvasFit a = fitCanvas(844, 390), b = fitCanvas(844, 390, {0, 47, 21, 47});
  plain.layout(ControlScheme::TouchButtons, a);
  notched.layout(ControlScheme::TouchButtons, b);
  // The same spots, moved in by the insets (in each fit's canvas units).
  const float gasX = a.width - 105, gasY = a.height - 130, leftX = 95, arrowY = a.height - 105;
  EXPECT_EQ(plain.partAt(gasX, gasY), DrivingControls::Part::Gas);
  EXPECT_EQ(notched.partAt(b.width - b.safeRight - 105, b.height - b.safeBottom - 130), DrivingControls::Part::Gas);
  EXPECT_EQ(plain.partAt(leftX, arrowY), DrivingControls::Part::Left);
  EXPECT_EQ(notched.partAt(b.safeLeft + 95, b.height - b.safeBottom - 105), DrivingControls::Part::Left);
  // The right margin is 47 / 0.5125 = 91.7 units, so a point 20 units from the edge lies inside it
  // and reaches no control.
  EXPECT_EQ(notched.partAt(b.width - 20, b.height - 130), DrivingControls::Part::None);  // under the rounded corner
}

TEST(DrivingControlsTest, WheelTurnsWithTheDragClampsAndSpringsBack) {
  registerOnce();
  DrivingUI d;
  DrivingControls c;
  c.layout(ControlScheme::SteeringWheel, fitCanvas(1280, 720));
  const float cx = 175, cy = 720 - 170;
  ASSERT_EQ(c.partAt(cx, cy - 100), DrivingControls::Part::Wheel);
  EXPECT_EQ(c.partAt(95, 720 - 105), DrivingControls::Part::Wheel);  // arrows are not drawn in this scheme
  c.down(1, cx, cy - 100);   // top of the wheel
  c.move(1, cx + 100, cy);   // a quarter turn clockwise
  // A frame time of 0 leaves the wheel no time to spring back, so the angle read is exactly the
  // drag's. The arrows' touchSteer stays 0 because the wheel writes to a field of its own.
  c.apply(d, {}, 0, 0);
  EXPECT_NEAR(d.wheelSteer, 90.0f / DrivingControls::kWheelLockDeg, 1e-3);
  EXPECT_EQ(d.touchSteer, 0);
  // The turn is made in quarter steps because the start and end points alone can't tell three
  // quarters clockwise from one quarter back. The steps add up to 270 degrees, and the output
  // stops at 1.
  c.move(1, cx, cy + 100);
  c.move(1, cx - 100, cy);   // three quarters: past the lock
  c.apply(d, {}, 0, 0);
  EXPECT_NEAR(d.wheelSteer, 1, 1e-3);
  c.up(1);
  c.apply(d, {}, 0, 1.0f);   // a second after letting go it is straight again
  EXPECT_NEAR(d.wheelSteer, 0, 1e-3);
}

TEST(DrivingControlsTest, KeysAndTiltFeedTheirOwnInputs) {
  registerOnce();
  DrivingUI d;
  DrivingControls c;
  c.layout(ControlScheme::Tilt, fitCanvas(1280, 720));
  // Keys are given as up, down, left, right. Opposite keys sum to 0, so the third case has no
  // throttle but still steers right. Tilt is passed through until it is clamped at 1, so 3 gives
  // 1.
  struct Case {
    DrivingControls::Keys keys;
    float tilt;
    float throttle, steer, wantTilt;
  } cases[] = {
      {{true, false, false, false}, 0, 1, 0, 0},
      {{false, true, true, false}, 0, -1, -1, 0},
      {{true, true, false, true}, 0, 0, 1, 0},  // up and down cancel
      {{}, 0.4f, 0, 0, 0.4f},
      {{}, 3, 0, 0, 1},                         // a hard tilt is full lock
  };
  for (const auto& cs : cases) {
    c.apply(d, cs.keys, cs.tilt, 1.0f / 60);
    EXPECT_EQ(d.keyThrottle, cs.throttle);
    EXPECT_EQ(d.keySteer, cs.steer);
    EXPECT_FLOAT_EQ(d.tilt, cs.wantTilt);
  }
}

// ---------------------------------------------------------------- sound

namespace {
// The buffer holds two floats a frame, left and right interleaved. Mixing moves every voice
// forward, so calls that ignore the result are there to skip ahead by that many frames.
float peak(AudioMixer& m, int frames) {
  std::vector<float> buf(static_cast<size_t>(frames) * 2);
  m.mix(buf.data(), frames);
  float p = 0;
  for (float v : buf) p = std::max(p, std::fabs(v));
  return p;
}
}  // namespace

TEST(Mixer, OneShotsPlayOnceAtTheirVolume) {
  AudioMixer m;
  // The clips are checked before anything has played, so bank() has to hand them out already made.
  const SoundBank& b = m.bank();
  for (const auto* clip : {&b.click, &b.collision, &b.thud, &b.moo, &b.bark, &b.bleat, &b.baa, &b.cluck, &b.music, &b.softClick})
    EXPECT_FALSE(clip->empty());
  EXPECT_EQ(peak(m, 512), 0);  // silent until asked
  m.playOnce(ClipSound::Collision, 0.2f);
  float loud = peak(m, 1024);
  EXPECT_GT(loud, 0.01f);
  // 1024 frames have gone already, so mixing the clip's full length again runs past its end. The
  // voice must then be removed, not just silent.
  peak(m, static_cast<int>(b.collision.size()));  // play it out
  EXPECT_EQ(m.voiceCount(), 0u);
  EXPECT_EQ(peak(m, 512), 0);
  m.playOnce(ClipSound::Collision, 0.1f);
  // Volume scales the samples linearly: 0.1 against 0.2 gives half the peak, with 5% of the loud
  // peak as slack.
  EXPECT_NEAR(peak(m, 1024), loud * 0.5f, loud * 0.05f);
  m.playOnce(ClipSound::Click, 0);  // muted plays add nothing
  // The one voice is the collision still sounding. A play at volume 0 doesn't take up a voice at
  // all.
  EXPECT_EQ(m.voiceCount(), 1u);
}

// A mixer starts with no sound made: each is made when it first plays, as
// a one-shot or a loop, or one a frame until all are; the same samples
// either way.
TEST(Mixer, SoundsAreMadeWhenFirstPlayedOrOneAFrame) {
  // This has to list every ClipSound: the count of sounds made one at a time is compared with its
  // size further down, so a new sound must be added here too.
  const ClipSound every[] = {ClipSound::Click, ClipSound::SoftClick, ClipSound::Collision, ClipSound::Thud,
                             ClipSound::Moo,   ClipSound::Bark,      ClipSound::Bleat,     ClipSound::Baa,
                             ClipSound::Cluck, ClipSound::Music};
  // Made in one go as the reference for the last check, at the 44100 samples a second these tests
  // assume of the mixer.
  const SoundBank whole = SoundBank::make(44100);
  for (ClipSound s : every) {
    SCOPED_TRACE(static_cast<int>(s));
    AudioMixer once;
    once.playOnce(s, 1.0f);
    EXPECT_GT(peak(once, 4096), 0.001f);
    AudioMixer looped;
    int key = 0;
    // A loop is known by the address it is given, so the int serves just as an identity and its
    // value doesn't matter.
    looped.setLoops({{&key, s, 1.0f}});
    EXPECT_GT(peak(looped, 8192), 0.001f);
  }
  AudioMixer m;
  int made = 0;
  while (m.makeNextSound()) ++made;
  EXPECT_EQ(made, static_cast<int>(std::size(every)));
  // The samples are compared exactly, so a sound must come out the same whether it is made alone,
  // in turn or with the whole bank. Random state shared between sounds would break this.
  for (ClipSound s : every) EXPECT_EQ(m.bank().of(s), whole.of(s)) << static_cast<int>(s);
}

TEST(Mixer, LoopsPlayUntilNoLongerNamedThenFade) {
  AudioMixer m;
  int key = 0;
  m.setLoops({{&key, ClipSound::Music, 0.5f}});
  const int len = static_cast<int>(m.bank().music.size());
  peak(m, len);  // a whole pass of the loop...
  EXPECT_GT(peak(m, 4096), 0.01f);  // ...and it goes on
  // Loops are stated as a full list each time, so leaving a key out is what ends it. The voice
  // lives on for kLoopFadeOut seconds, hence the frames mixed next, with 1024 to spare so that it
  // is gone when counted.
  m.setLoops({});
  peak(m, static_cast<int>(44100 * AudioMixer::kLoopFadeOut) + 1024);  // faded out (a scene change's crossfade)
  EXPECT_EQ(m.voiceCount(), 0u);
  EXPECT_EQ(peak(m, 512), 0);
}

TEST(Mixer, EngineHumFollowsTheEngine) {
  AudioMixer m;
  m.setEngine({true, 1, 0, 5, 0});
  // One second is mixed and thrown away so that the level settles before it is measured, and again
  // after the engine is cleared, since the hum may change gradually.
  peak(m, 44100);
  EXPECT_GT(peak(m, 2048), 0.05f);
  m.setEngine({});
  peak(m, 44100);
  EXPECT_LT(peak(m, 2048), 0.01f);
}

// ---------------------------------------------------------------- view maths

TEST(ViewMath, CameraSeesAheadRightAndUpTheWayTheWorldIsLaidOut) {
  // A camera at the origin turned 90 degrees to face +X.
  Quat rot = Quat::euler(0, 90, 0);
  // Projection times view, in that order: a point is first brought into the camera's space and
  // then projected.
  view::Mat4 vp = view::perspective(60, 16.0f / 9, 0.1f, 100) * view::lookFrom({0, 0, 0}, rot);
  struct Case {
    const char* what;
    Vec3 p;
    // Signs are enough, as long as the offset is clearly visible. For {10, 0, -3} the sideways
    // slope is 0.3, and dividing by tan(30°) * 16 / 9 = 1.026 gives about 0.29, well over the 0.1
    // asked for.
    float x, y;  // sign of the expected screen position
  } cases[] = {
      {"ahead", {10, 0, 0}, 0, 0},
      {"its right is world -Z", {10, 0, -3}, 1, 0},
      {"up", {10, 3, 0}, 0, 1},
  };
  for (const auto& c : cases) {
    float w = 0;
    Vec3 ndc = view::transformPoint(vp, c.p, &w);
    EXPECT_GT(w, 0) << c.what;
    EXPECT_GT(ndc.z, -1) << c.what;
    EXPECT_LT(ndc.z, 1) << c.what;
    if (c.x == 0) EXPECT_NEAR(ndc.x, 0, 1e-4) << c.what;
    else EXPECT_GT(ndc.x * c.x, 0.1f) << c.what;
    if (c.y == 0) EXPECT_NEAR(ndc.y, 0, 1e-4) << c.what;
    else EXPECT_GT(ndc.y * c.y, 0.1f) << c.what;
  }
  // The sign of w is what tells front from back. Dividing by a negative w would mirror a point
  // behind the camera into the picture, so the screen position alone can't be relied on.
  float w = 0;
  view::transformPoint(vp, {-10, 0, 0}, &w);
  EXPECT_LT(w, 0);  // behind the camera
  view::Mat4 id = view::inverse(vp) * vp;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(id.at(r, c), r == c ? 1 : 0, 1e-4);
}

TEST(ViewMath, DefaultViewFramesTheScene) {
  view::ViewSetup v = view::defaultView({-20, 0, 0}, {20, 4, 40});
  view::Mat4 vp = view::perspective(v.fovY, 16.0f / 9, v.nearPlane, v.farPlane) * view::lookFrom(v.eye, v.rot);
  // The two bottom corners at the low z end, the two top corners at the high z end, and the middle
  // of the box. Each must fall within -1..1 both ways on a 16:9 screen.
  for (Vec3 corner : {Vec3{-20, 0, 0}, Vec3{20, 0, 0}, Vec3{-20, 4, 40}, Vec3{20, 4, 40}, Vec3{0, 2, 20}}) {
    Vec3 ndc = view::transformPoint(vp, corner);
    EXPECT_LE(std::fabs(ndc.x), 1.0f) << corner.x << " " << corner.z;
    EXPECT_LE(std::fabs(ndc.y), 1.0f) << corner.x << " " << corner.z;
  }
}

// ---------------------------------------------------------------- shadows and particles

TEST(BlobShadows, LieOnTheGroundBelowAndFadeWithHeight) {
  const Vec3 sun{0, 1, 0};  // straight overhead: no lean
  // Each piece is two horizontal ranges followed by its height, so the bed is a 4 by 4 patch at
  // height 1 above a field at 0.
  std::vector<GroundPiece> ground = {{-50, 50, -50, 50, 0}, {0, 4, 0, 4, 1.0f}};  // a field and a trailer bed
  // The axes are half extents, so an upright caster's lowest point is centre.y minus half.y.
  auto caster = [](Vec3 centre, Vec3 half) {
    ShadowCaster c;
    c.centre = centre;
    c.axes[0] = {half.x, 0, 0};
    c.axes[1] = {0, half.y, 0};
    c.axes[2] = {0, 0, half.z};
    return c;
  };
  struct Case {
    const char* what;
    ShadowCaster c;
    bool casts;
    float groundY;
  } cases[] = {
      {"resting on the field", caster({-10, 0.5f, -10}, {0.5f, 0.5f, 0.5f}), true, 0},
      {"on the trailer bed", caster({2, 1.4f, 2}, {0.3f, 0.4f, 0.3f}), true, 1.0f},
      {"under the bed's edge, on the field", caster({2, 0.3f, 2}, {0.2f, 0.3f, 0.2f}), true, 0},
      {"high in the air", caster({-10, 8, -10}, {0.5f, 0.5f, 0.5f}), false, 0},
      {"off the edge of the world", caster({90, 0.5f, 0}, {0.5f, 0.5f, 0.5f}), false, 0},
  };
  for (const auto& c : cases) {
    BlobShadow b;
    ASSERT_EQ(blobShadowFor(c.c, ground, sun, b), c.casts) << c.what;
    if (!c.casts) continue;
    EXPECT_NEAR(b.centre.y, c.groundY, 0.05f) << c.what;
    EXPECT_NEAR(b.centre.x, c.c.centre.x, 1e-4) << c.what;
    EXPECT_GT(std::fabs(b.axisX[0]) + std::fabs(b.axisX[1]), c.c.axes[0].x) << c.what;  // wider than the object
  }
  BlobShadow low, high;
  blobShadowFor(caster({-10, 0.5f, -10}, {0.5f, 0.5f, 0.5f}), ground, sun, low);
  // The bottom is at 1.5 here against 0 for the low one, so the same box gets a fainter shadow.
  blobShadowFor(caster({-10, 2.0f, -10}, {0.5f, 0.5f, 0.5f}), ground, sun, high);
  EXPECT_GT(low.alpha, high.alpha);
  BlobShadow leaning;
  // The vector points towards the sun, not along its light, so the shadow moves the opposite way.
  blobShadowFor(caster({-10, 1, -10}, {0.5f, 1, 0.5f}), ground, Vec3{-1, 1, 0}.normalized(), leaning);
  EXPECT_GT(leaning.centre.x, -10);  // the sun on the -X side throws it to +X
}

TEST(Particles, EmitAtTheirRateLiveTheirLifeAndStayCapped) {
  registerOnce();
  Engine e;
  Object& o = e.createObject("Seeder", nullptr, false);
  ParticleEffect& fx = o.add<ParticleEffect>();
  fx.kind = "seeding";
  fx.rate = 60;
  o.setActive(true);
  // A fixed seed makes the random lives and positions the same on each run.
  std::mt19937 rng(1);
  ParticleSystem s;
  s.step(fx, 0.25f, rng);
  // 60 a second for 0.25 s is 15, and none is old enough to have died yet.
  EXPECT_EQ(s.particles().size(), 15u);
  for (int i = 0; i < 60; ++i) s.step(fx, 0.05f, rng);  // 3 s: older than any seed's life
  const ParticleStyle& st = particleStyleFor("seeding");
  // Once births and deaths balance, no more can be alive than were born within the longest life:
  // rate times lifeMax, plus one for a birth that falls on the boundary.
  EXPECT_LE(s.particles().size(), static_cast<size_t>(fx.rate * st.lifeMax) + 1);
  for (const Particle& p : s.particles()) EXPECT_LT(p.age, p.life);

  fx.rate = 1e6f;
  s.step(fx, 0.1f, rng);
  // This rate asks for 100000 in a single step, so the count has to stop exactly at the cap.
  EXPECT_EQ(s.particles().size(), ParticleSystem::kMaxParticles);

  ParticleEffect& clouds = e.createObject("Clouds").add<ParticleEffect>();
  clouds.kind = "clouds";
  clouds.rate = 2;
  ParticleSystem sky;
  // At 2 a second, one frame would bring 0.03 of a cloud, so the first step has to fill the sky
  // beforehand.
  sky.step(clouds, 1.0f / 60, rng);
  EXPECT_GT(sky.particles().size(), 20u);  // the sky is full from the first frame
  // The addresses are compared: an unknown kind gets the very same style object as dust, not a
  // copy or an error.
  EXPECT_EQ(&particleStyleFor("no such kind"), &particleStyleFor("dust"));
}

// ---------------------------------------------------------------- ads

TEST(Banners, SitAtTheirAnchors) {
  CanvasFit fit = fitCanvas(1280, 720);
  const float w = 320 * kCanvasPerDp, h = 50 * kCanvasPerDp;
  // Positions 0 and 1 are top and bottom centre, 2 and 3 the top left and right corners, 4 and 5
  // the bottom ones, and 6 the middle. The banner's size is given in dp and turned into canvas
  // units by kCanvasPerDp.
  struct Case {
    int position;
    float x, y;
  } cases[] = {
      {0, (1280 - w) / 2, 0}, {1, (1280 - w) / 2, 720 - h}, {2, 0, 0},      {3, 1280 - w, 0},
      {4, 0, 720 - h},        {5, 1280 - w, 720 - h},       {6, (1280 - w) / 2, (720 - h) / 2},
  };
  for (const auto& c : cases) {
    Rect2 r = bannerRect(c.position, 320, 50, fit);
    EXPECT_NEAR(r.x, c.x, 1e-3) << c.position;
    EXPECT_NEAR(r.y, c.y, 1e-3) << c.position;
    EXPECT_NEAR(r.w, w, 1e-3) << c.position;
  }
}

// ---------------------------------------------------------------- frame gathering

TEST(FrameGathering, DrawsShownMeshesAndEnabledSpritesOnly) {
  registerOnce();
  Engine e;
  Object& ground = e.createObject("Ground", nullptr, false);
  ground.mesh.shape = MeshDesc::Shape::Plane;
  ground.mesh.size = {50, 1, 50};
  Object& sack = e.createObject("Sack", nullptr, false);
  sack.mesh.shape = MeshDesc::Shape::Box;
  sack.setLocalPosition({0, 0.5f, 0});
  Object& hiddenRoot = e.createObject("Level2", nullptr, false);
  // The box itself is active but its root is not, so being drawn must depend on the whole chain of
  // parents.
  Object& hiddenBox = e.createObject("Box", &hiddenRoot, true);
  hiddenBox.mesh.shape = MeshDesc::Shape::Box;
  Object& patch = e.createObject("Patch", nullptr, false);
  SpriteRenderer& worked = patch.add<SpriteRenderer>();
  worked.setEnabled(false);  // an unworked patch shows no picture
  for (Object* o : {&ground, &sack, &patch}) o->setActive(true);

  Renderer r;
  SceneScan scan;
  // The scan has to be collected before prepare(), which works from it. The counts read afterwards
  // belong to the latest prepared frame.
  auto frame = [&] {
    scan.collect(e);
    r.prepare(e, scan, 1280, 720, 1.0f / 60);
  };
  frame();
  EXPECT_EQ(r.instanceCount(), 2u);  // the ground and the sack; the hidden level's box is not drawn
  EXPECT_EQ(r.shadowCount(), 1u);    // the sack on the ground
  worked.setEnabled(true);           // worked: the picture appears
  frame();
  EXPECT_EQ(r.instanceCount(), 3u);
  hiddenRoot.setActive(true);
  frame();
  EXPECT_EQ(r.instanceCount(), 4u);
  EXPECT_EQ(r.rainIntensity(), 0);
}

TEST(FrameGathering, RainDropsOnlyThroughACameraWithTheEffectOn) {
  registerOnce();
  Engine e;
  Object& cam = e.createObject("Camera", nullptr, false);
  cam.add<Camera>();
  RainCameraEffect& rain = cam.add<RainCameraEffect>();
  rain.intensity = 0.7f;
  cam.setActive(true);
  Renderer r;
  SceneScan scan;
  scan.collect(e);
  r.prepare(e, scan, 1280, 720, 1.0f / 60);
  EXPECT_FLOAT_EQ(r.rainIntensity(), 0.7f);
  rain.setEnabled(false);
  // The scan is not collected again, so prepare() has to notice the disabled effect by itself.
  r.prepare(e, scan, 1280, 720, 1.0f / 60);
  EXPECT_EQ(r.rainIntensity(), 0);
}

TEST(RainOverlayTest, DropsGatherWhileItRainsAndRunOffAfter) {
  RainOverlay rain;
  CanvasFit fit = fitCanvas(1280, 720);
  for (int i = 0; i < 60; ++i) rain.step(1, 1.0f / 60, fit);
  EXPECT_GT(rain.dropCount(), 5u);
  // Ten seconds without rain, after which even drops that cling must be gone.
  for (int i = 0; i < 600; ++i) rain.step(0, 1.0f / 60, fit);
  EXPECT_EQ(rain.dropCount(), 0u);
  for (int i = 0; i < 600; ++i) rain.step(100, 1.0f / 60, fit);  // a downpour stays readable
  EXPECT_LE(rain.dropCount(), 80u);
}

// As on a windscreen: most drops cling where they landed, some run down, and
// a run leaves only a short trail.
TEST(RainOverlayTest, SomeDropsRunDownLeavingShortTrailsWhileTheRestCling) {
  RainOverlay rain;
  CanvasFit fit = fitCanvas(844, 390);
  // The first tracks the most running drops seen in a frame, the second the fewest clinging ones,
  // as it takes the drop count less the running count. It starts at the largest size_t so that the
  // first measured frame replaces it.
  size_t mostRunning = 0, fewestRunning = ~size_t{0};
  float longest = 0;
  for (int i = 0; i < 600; ++i) {
    rain.step(1, 1.0f / 60, fit);
    if (i < 180) continue;  // the first drops have had time to gather and run
    mostRunning = std::max(mostRunning, rain.runningCount());
    fewestRunning = std::min(fewestRunning, rain.dropCount() - rain.runningCount());
    longest = std::max(longest, rain.longestTrail());
  }
  EXPECT_GT(mostRunning, 0u) << "some drops run";
  EXPECT_GT(fewestRunning, 0u) << "and some always cling";
  EXPECT_GT(longest, 0.0f);
  EXPECT_LE(longest, RainOverlay::kMaxTrail) << "a run of water, not a stream";
}

// ---------------------------------------------------------------- keyboard shortcuts

TEST(Shortcuts, EscapeFindsThePauseButtonByNameOrThroughTheGameplayController) {
  registerOnce();
  Engine e;
  EXPECT_EQ(findPauseButton(e), nullptr);
  EXPECT_FALSE(pressPauseButton(e));  // no pause button: nothing happens

  // The gameplay controller's field, read through the registry; left hidden
  // so that none of its hooks run.
  const TypeInfo* gmType = Registry::global().find("GameManager");
  ASSERT_NE(gmType, nullptr);
  Object& gmObject = e.createObject("GameManager", nullptr, false);
  Component& gm = gmObject.addComponent(gmType->factory());
  Object& hudPause = e.createObject("HudPause", nullptr, true);
  Button& viaField = hudPause.add<Button>();
  // The field refers to the object, not to its Button, so the lookup has to go on from the object
  // to the component.
  ASSERT_TRUE(gmType->findField("pauseButtonGamePlay")->setRef(gm, 0, &hudPause));
  EXPECT_EQ(findPauseButton(e), &viaField);

  Object& named = e.createObject("PauseButton", nullptr, true);
  Button& byName = named.add<Button>();
  EXPECT_EQ(findPauseButton(e), &byName);  // the named one comes first

  int clicks = 0;
  byName.addListener([&] { ++clicks; });
  EXPECT_TRUE(pressPauseButton(e));
  EXPECT_EQ(clicks, 1);
  byName.interactable = false;  // a greyed-out pause button ignores Escape too
  // The named button is still the one found, and its being disabled ends the matter: the press
  // does not fall back to the button in the controller's field.
  EXPECT_FALSE(pressPauseButton(e));
  EXPECT_EQ(clicks, 1);
}

TEST(Shortcuts, F3ShowsAndHidesTheFrameRateCounter) {
  registerOnce();
  Engine e;
  EXPECT_FALSE(toggleFrameRateCounter(e));
  Object& fps = e.createObject("FPSCounter", nullptr, true);
  // The result says whether a counter was found, not whether it is now visible, so hiding and
  // showing both return true. The second call must also find the object while it is inactive, or
  // it could never be brought back.
  EXPECT_TRUE(toggleFrameRateCounter(e));
  EXPECT_FALSE(fps.activeSelf());
  EXPECT_TRUE(toggleFrameRateCounter(e));
  EXPECT_TRUE(fps.activeSelf());
}

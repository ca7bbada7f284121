// The screens of the screenshot tests, played headless on the game's content
// and laid out as the window would at every size from the desktop's 1280x720
// down to a phone's 667x375: no control or label a player can see lies under
// the banner the screen shows. Also: a tap on a banner is the banner's, and
// the banner clearance itself catches what it must.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/ad_overlay.h"
#include "frontend/banner_clearance.h"
#include "frontend/scene_scan.h"
#include "frontend/ui_layout.h"
#include "frontend/ui_painter.h"
#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/ads_sdk.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"
#include "support/headless_play.h"

using namespace farm;

namespace {

const std::string kSource = FARM_SOURCE_DIR;

struct Screen {
  const char* scenario;  // tests/screenshots/NAME.scn
  const char* banner;    // the banner it shows
};
// Stable test names: the scenario, not the struct's bytes.
void PrintTo(const Screen& s, std::ostream* os) { *os << s.scenario; }

// Window sizes a landscape player meets: desktop, laptop, tablet-ish and phones.
const std::vector<std::pair<float, float>> kSizes = {
    {1280, 720}, {1152, 648}, {1024, 600}, {1000, 700}, {960, 540}, {900, 500}, {1280, 600}, {844, 390}, {800, 360}, {667, 375}};

class ScreenLayout : public ::testing::TestWithParam<Screen> {
 protected:
  static void SetUpTestSuite() {
    registerPlatformTypes();
    registerGameTypes();
  }
};

TEST_P(ScreenLayout, NothingAPlayerNeedsLiesUnderTheShownBanner) {
  const Screen& screen = GetParam();
  const std::string content = kSource + "/content";
  farmtest::HeadlessPlay run;
  const std::string failed = run.play(content, kSource + "/tests/screenshots/" + screen.scenario + ".scn");
  ASSERT_EQ(failed, "");
  Engine& e = run.engine;

  SceneScan scan;
  scan.collect(e);
  for (auto [w, h] : kSizes) {
    UiLayout ui;
    ui.build(scan.canvases, w, h);
    std::vector<ShownBanner> banners = shownBanners(e.ads, ui.fit());
    ASSERT_EQ(banners.size(), 1u) << screen.scenario;
    EXPECT_EQ(banners[0].size, screen.banner) << screen.scenario;
    std::vector<LayoutItem> items = layoutItems(ui);
    ASSERT_FALSE(items.empty());
    for (const std::string& fault : itemsUnderBanners(items, banners))
      ADD_FAILURE() << screen.scenario << " at " << w << "x" << h << ": " << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLayout,
                         ::testing::Values(Screen{"main_menu", "320x50"}, Screen{"settings", "300x250"},
                                           Screen{"exit_panel", "300x250"}, Screen{"garage", "320x50"},
                                           Screen{"garage_owned", "320x50"}, Screen{"store", "320x50"},
                                           Screen{"store_packs", "320x50"},
                                           Screen{"level_selection", "320x50"},
                                           Screen{"complete_panel", "300x250"},
                                           Screen{"complete_doubled", "300x250"},
                                           Screen{"complete_spent", "300x250"}, Screen{"complete_both", "300x250"},
                                           Screen{"pause_panel", "300x250"},
                                           Screen{"fail_panel", "300x250"}, Screen{"fail_hits", "300x250"},
                                           Screen{"level_loading", "300x250"},
                                           Screen{"menu_loading", "300x250"}),
                         [](const ::testing::TestParamInfo<Screen>& i) { return std::string(i.param.scenario); });

// The level selection at every size: each tile is opaque (a locked tile's
// faded button stands on a plate, the tractor behind it stays hidden), and its
// number reads: no heavy dim over it, and the lock and the video badge are
// drawn beside it, not on it.
TEST(LevelSelection, TilesAreOpaqueAndNoLockOrBadgeLiesOverTheirLabels) {
  registerPlatformTypes();
  registerGameTypes();
  farmtest::HeadlessPlay run;
  ASSERT_EQ(run.play(kSource + "/content", kSource + "/tests/screenshots/level_selection.scn"), "");
  SceneScan scan;
  scan.collect(run.engine);
  for (auto [w, h] : kSizes) {
    UiLayout ui;
    ui.build(scan.canvases, w, h);
    int tiles = 0;
    for (const UiNode& tile : ui.nodes()) {
      const std::string& name = tile.object->name();
      if (name.size() != 6 || name.rfind("level", 0) != 0 || !std::isdigit(static_cast<unsigned char>(name[5]))) continue;
      ++tiles;
      const float cx = tile.rect.x + tile.rect.w / 2, cy = tile.rect.y + tile.rect.h / 2;
      float through = 1;  // how much of the 3D view shows at the tile's centre
      for (const UiNode& n : ui.nodes())
        if (n.rect.contains(cx, cy)) through *= 1 - drawnOpacity(n);
      EXPECT_LT(through, 0.01f) << name << " at " << w << "x" << h << " lets the 3D view through";
    }
    EXPECT_EQ(tiles, 10) << w << "x" << h;
    int numbers = 0;
    for (size_t i = 0; i < ui.nodes().size(); ++i) {
      const UiNode& n = ui.nodes()[i];
      if (!n.text || n.object->name().find("_number") == std::string::npos) continue;
      ++numbers;
      EXPECT_LT(hiddenBehind(ui, i), 0.35f) << n.object->path() << " at " << w << "x" << h << " is dimmed past reading";
      // The word "LEVEL" above the number, not "1 / LEVEL".
      const Object* caption = n.object->parent()->findChild(n.object->parent()->name() + "_caption");
      ASSERT_NE(caption, nullptr) << n.object->path();
      for (const UiNode& c : ui.nodes())
        if (c.object == caption) {
          EXPECT_LE(c.rect.y + c.rect.h, n.rect.y + 0.5f) << caption->path() << " sits below its number";
        }
    }
    EXPECT_EQ(numbers, 10) << w << "x" << h;
    for (const std::string& fault : labelsUnderGraphics(ui)) ADD_FAILURE() << w << "x" << h << ": " << fault;
  }
}

// The store over the main menu at every size: the menu's buttons are under
// the store's box whole, or dimmed out of sight, never cut by its edge.
TEST(StorePanel, NoMenuButtonPeeksOutFromUnderIt) {
  registerPlatformTypes();
  registerGameTypes();
  for (const char* scenario : {"store", "store_packs"}) {
    farmtest::HeadlessPlay run;
    ASSERT_EQ(run.play(kSource + "/content", kSource + "/tests/screenshots/" + scenario + ".scn"), "");
    SceneScan scan;
    scan.collect(run.engine);
    for (auto [w, h] : kSizes) {
      UiLayout ui;
      ui.build(scan.canvases, w, h);
      for (const std::string& fault : controlsPeekingOut(ui))
        ADD_FAILURE() << scenario << " at " << w << "x" << h << ": " << fault;
    }
  }
}

// The plough bar over a worked field: its back is opaque, so tree crowns
// behind it do not show through as dark blobs around the fill.
TEST(PloughBar, ItsBackHidesTheSceneBehindIt) {
  registerPlatformTypes();
  registerGameTypes();
  farmtest::HeadlessPlay run;
  ASSERT_EQ(run.play(kSource + "/content", kSource + "/tests/screenshots/worked_field.scn"), "");
  SceneScan scan;
  scan.collect(run.engine);
  UiLayout ui;
  ui.build(scan.canvases, 844, 390);
  int bars = 0;
  for (const UiNode& n : ui.nodes())
    if (n.object->name() == "PloughBar") {
      ++bars;
      EXPECT_GE(drawnOpacity(n), 0.999f);
    }
  EXPECT_EQ(bars, 1);
}

// A small canvas with a banner-sized button: the clearance must see it, and
// must not count what a panel covers or what only touches the banner's edge.
TEST(BannerClearance, FindsWhatLiesUnderAShownBannerOnly) {
  registerPlatformTypes();
  registerGameTypes();
  Engine e;
  Object& canvas = e.createObject("Canvas", nullptr, true);
  canvas.add<Canvas>();
  auto rectAt = [&](const char* name, Object* parent, Vec3 offset, Vec3 size) -> Object& {
    Object& o = e.createObject(name, parent, true);
    auto& r = o.add<UiRect>();
    r.anchor = {0, 0, 0};
    r.pivot = {0, 0, 0};
    r.offset = offset;
    r.size = size;
    return o;
  };
  // The small banner sits at the top centre: x 352..928, y 0..90 at 1280x720.
  rectAt("under", &canvas, {400, 20, 0}, {100, 40, 0}).add<Button>();
  rectAt("edge", &canvas, {928, 0, 0}, {100, 40, 0}).add<Button>();         // right against it
  rectAt("label", &canvas, {600, 60, 0}, {100, 60, 0}).add<Text>().text = "0";
  Object& covered = rectAt("covered", &canvas, {700, 20, 0}, {100, 40, 0});
  covered.add<Button>();
  Object& panel = rectAt("panel", &canvas, {650, 0, 0}, {300, 100, 0});
  panel.get<UiRect>()->opacity = 0.5f;
  SceneScan scan;
  scan.collect(e);
  UiLayout ui;
  ui.build(scan.canvases, 1280, 720);
  std::vector<ShownBanner> banners{{"320x50", bannerRect(0, 320, 50, ui.fit()), true}};
  std::vector<std::string> faults = itemsUnderBanners(layoutItems(ui), banners);
  EXPECT_EQ(faults, (std::vector<std::string>{"button Canvas/under under the 320x50 banner",
                                              "text Canvas/label under the 320x50 banner"}));
  EXPECT_TRUE(itemsUnderBanners(layoutItems(ui), {}).empty());
}

// A tap on a drawn banner is the banner's: traced as its click, and the press
// goes no further; a banner that is hidden or has no ad yet takes nothing.
TEST(BannerTap, ABannerOnScreenTakesTheTapAsAnAdClick) {
  registerPlatformTypes();
  Engine e;
  AdNetwork& net = installTestAdNetwork(e);
  std::vector<std::string> ads;
  e.trace().addListener([&](const TraceEvent& ev) {
    if (ev.kind == "ad") ads.push_back(ev.text);
  });
  auto banner = ads::BannerView::create(e, "unit", ads::AdSize::banner(), ads::AdPosition::Top);
  CanvasFit fit = fitCanvas(1280, 720);
  Rect2 r = bannerRect(0, 320, 50, fit);
  const float x = r.x + r.w / 2, y = r.y + r.h / 2;
  EXPECT_EQ(AdOverlay::pressBanner(&net, x, y, fit), "") << "no ad loaded yet: nothing drawn, nothing taken";
  banner->loadAd(ads::AdRequest{});
  for (int i = 0; i < 60; ++i) e.step(1.0 / 60);
  ASSERT_TRUE(banner->loaded());
  ads.clear();
  EXPECT_EQ(AdOverlay::pressBanner(&net, x, y, fit), "320x50");
  EXPECT_EQ(AdOverlay::pressBanner(&net, x, r.y + r.h + 5, fit), "") << "below the banner is the game's";
  banner->hide();
  EXPECT_EQ(AdOverlay::pressBanner(&net, x, y, fit), "") << "a hidden banner takes nothing";
  ASSERT_FALSE(ads.empty());
  EXPECT_EQ(ads.front().rfind("banner click", 0), 0u) << ads.front();
  EXPECT_EQ(std::count_if(ads.begin(), ads.end(), [](const std::string& t) { return t.rfind("banner click", 0) == 0; }),
            1);
}

}  // namespace

// Game shell: the stored-progress holder's once-per-run rule and the splash
// screen's timed hand-over to the main menu.
#include <gtest/gtest.h>

#include "game/register.h"
#include "game/shell/preffs_manager.h"
#include "game/shell/scene_table.h"
#include "game/shell/splash_loading_bar.h"
#include "game/shell/splash_screen_script.h"
#include "platform/core/engine.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"

using namespace farm;

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    registerGameTypes();
    engine.log().printWhenUnheard = false;
    engine.setSceneTable({{"Splash", ""}, {"MainMenu", ""}, {"GamePlay", ""}});
    engine.setSceneBuilder([this](Engine& e, int index, const SceneEntry&) {
      Object& root = e.createObject("Scene" + std::to_string(index));
      if (index == SceneTable::kSplash || (index == SceneTable::kMainMenu && holderInMenu)) {
        e.createObject("Preffs").add<PreffsManager>();
      }
      if (index != SceneTable::kSplash) return;
      auto& splash = root.add<SplashScreenScript>();
      splash.loadingTime = splashTime;
      Object& bar = e.createObject("Bar");
      auto& fill = bar.add<Image>();
      fill.filled = true;
      auto& loading = bar.add<SplashLoadingBar>();
      loading.splash = Ref<SplashScreenScript>(&splash);
      loading.bar = Ref<Image>(&fill);
      barFill = Ref<Image>(&fill);
    });
  }

  size_t holders() const {
    size_t n = 0;
    engine.forEachObject([&](Object& o) { n += o.getAll<PreffsManager>().size(); });
    return n;
  }

  Engine engine;
  int splashTime = 3;
  bool holderInMenu = false;
  Ref<Image> barFill;  // the splash's loading bar
};

TEST_F(ShellTest, SplashLoadsTheMainMenuExactlyAfterItsLoadingTime) {
  engine.loadSceneNow(SceneTable::kSplash);
  engine.step(0.25);  // the splash starts in this frame: its wait begins here
  for (int i = 0; i < 11; ++i) engine.step(0.25);
  EXPECT_EQ(engine.sceneIndex(), SceneTable::kSplash) << "2.75 s after the start";
  engine.step(0.25);
  EXPECT_EQ(engine.sceneIndex(), SceneTable::kMainMenu) << "3 s after the start";
}

TEST_F(ShellTest, SplashLoadingBarFillsOverTheSplashTimeAndIsFullAsTheMenuLoads) {
  engine.loadSceneNow(SceneTable::kSplash);
  engine.step(0.25);  // the splash and its bar start in this frame
  ASSERT_TRUE(barFill);
  EXPECT_FLOAT_EQ(barFill->fillAmount(), 0) << "empty on the first frame";
  for (float want : {1.0f / 12, 2.0f / 12, 3.0f / 12}) {
    engine.step(0.25);
    EXPECT_NEAR(barFill->fillAmount(), want, 1e-5);
  }
  for (int i = 0; i < 7; ++i) engine.step(0.25);
  EXPECT_NEAR(barFill->fillAmount(), 10.0f / 12, 1e-5);
  engine.step(0.25);
  EXPECT_NEAR(barFill->fillAmount(), 11.0f / 12, 1e-5) << "the last frame before the menu";
  engine.setTimeScale(0);  // paused: the splash's wait and its bar both hold
  engine.step(0.25);
  EXPECT_NEAR(barFill->fillAmount(), 11.0f / 12, 1e-5);
}

TEST_F(ShellTest, SplashWaitIsGameTimeAndLoadsOnlyOnce) {
  splashTime = 1;
  engine.loadSceneNow(SceneTable::kSplash);
  engine.step(0.5);
  engine.step(0.5);
  engine.step(0.5);
  ASSERT_EQ(engine.sceneIndex(), SceneTable::kMainMenu);
  // The splash and its pending call are gone with its scene.
  for (int i = 0; i < 10; ++i) engine.step(0.5);
  EXPECT_EQ(engine.sceneIndex(), SceneTable::kMainMenu);
}

TEST_F(ShellTest, FirstHolderSurvivesLoadsAndASecondOneDestroysItself) {
  holderInMenu = true;
  engine.loadSceneNow(SceneTable::kSplash);
  engine.step(1.0 / 60);
  PreffsManager* first = PreffsManager::instance.get();
  ASSERT_NE(first, nullptr);
  Ref<Object> firstObject(&first->object());
  EXPECT_TRUE(firstObject->survivesLoads());

  // The menu scene holds another copy; entering it twice keeps only the first holder.
  for (int visit = 0; visit < 2; ++visit) {
    engine.loadSceneNow(SceneTable::kMainMenu);
    engine.step(1.0 / 60);
    EXPECT_EQ(PreffsManager::instance.get(), first);
    EXPECT_EQ(holders(), 1u);
    EXPECT_TRUE(firstObject);
  }
}

}  // namespace

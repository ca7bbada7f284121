// Game shell: the stored-progress holder's once-per-run rule and the splash
// screen's timed hand-over to the main menu.
#include <gtest/gtest.h>

#include "game/register.h"
#include "game/shell/preffs_manager.h"
#include "game/shell/scene_table.h"
#include "game/shell/splash_screen_script.h"
#include "platform/core/engine.h"
#include "platform/scene_io/loader.h"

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
      if (index == SceneTable::kSplash) root.add<SplashScreenScript>().loadingTime = splashTime;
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
};

TEST_F(ShellTest, SplashLoadsTheMainMenuExactlyAfterItsLoadingTime) {
  engine.loadSceneNow(SceneTable::kSplash);
  engine.step(0.25);  // the splash starts in this frame: its wait begins here
  for (int i = 0; i < 11; ++i) engine.step(0.25);
  EXPECT_EQ(engine.sceneIndex(), SceneTable::kSplash) << "2.75 s after the start";
  engine.step(0.25);
  EXPECT_EQ(engine.sceneIndex(), SceneTable::kMainMenu) << "3 s after the start";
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

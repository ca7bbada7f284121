/*
 * Opens the main menu through a delayed call that is scheduled by name.
 */
#include "game/shell/splash_screen_script.h"

#include "game/shell/scene_table.h"
#include "platform/core/engine.h"

namespace farm {

void SplashScreenScript::onStart() { invoke("LoadMainMenu", static_cast<double>(loadingTime)); }

void SplashScreenScript::LoadMainMenu() { engine().loadScene(SceneTable::kMainMenu); }

// The method name bound here must equal the string given to invoke() in onStart.
void SplashScreenScript::bind() {
  Bind<SplashScreenScript>("SplashScreenScript")
      .field("loadingTime", &SplashScreenScript::loadingTime)
      .method("LoadMainMenu", &SplashScreenScript::LoadMainMenu);
}

}  // namespace farm

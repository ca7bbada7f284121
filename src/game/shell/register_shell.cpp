/*
 * Binds the three shell behaviours when registerGameTypes() reaches this subsystem.
 */
#include "game/register.h"
#include "game/shell/preffs_manager.h"
#include "game/shell/splash_loading_bar.h"
#include "game/shell/splash_screen_script.h"

namespace farm {

void registerShellTypes() {
  PreffsManager::bind();
  SplashScreenScript::bind();
  SplashLoadingBar::bind();
}

}  // namespace farm

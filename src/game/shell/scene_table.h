// The scenes of the build, by index and name. Scenes are loaded by these
// indices (and the gameplay scene also by its name).
#pragma once

namespace farm {

struct SceneTable {
  static constexpr int kSplash = 0;
  static constexpr int kMainMenu = 1;
  static constexpr int kGamePlay = 2;
  static constexpr const char* kSplashName = "Splash";
  static constexpr const char* kGamePlayName = "GamePlay";
};

}  // namespace farm

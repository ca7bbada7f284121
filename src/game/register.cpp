// Every game class, listed explicitly by subsystem: each bind() names its
// fields and its method table for scenes, delayed calls and scenarios.
#include "game/register.h"

namespace farm {

void registerGameTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  registerShellTypes();
  registerLevelTypes();
  registerLevelScriptTypes();
  registerVehiclesTypes();
  registerMenuTypes();
  registerAdsTypes();
  registerAnalyticsTypes();
  registerDiagTypes();
  registerPresentationTypes();
}

}  // namespace farm

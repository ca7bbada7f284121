#include "game/shell/preffs_manager.h"

namespace farm {

Ref<PreffsManager> PreffsManager::instance;

void PreffsManager::onCreate() {
  if (instance && instance.get() != this) {
    // The first holder of the run stays; a copy in a scene entered again goes.
    object().destroy();
    return;
  }
  instance = this;
  object().keepAcrossLoads();
}

void PreffsManager::bind() { Bind<PreffsManager>("PreffsManager"); }

}  // namespace farm

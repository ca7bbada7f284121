/*
 * Keeps a single tool holder reachable through a static reference, so that other behaviours can
 * show its tools without a link to the tractor; it stores references and shows nothing itself.
 */
#include "game/level/scripts/attached_tractor_tools.h"

namespace farm {

Ref<AttachedTractorTools> AttachedTractorTools::instance;

void AttachedTractorTools::onCreate() {
  // The comparison with this keeps an already registered holder from destroying itself.
  if (instance && instance.get() != this) {
    object().destroy();
    return;
  }
  instance = this;
}

void AttachedTractorTools::bind() {
  Bind<AttachedTractorTools>("AttachedTractorTools")
      .field("grassCuttingMachine", &AttachedTractorTools::grassCuttingMachine)
      .field("grassCollectingMachine", &AttachedTractorTools::grassCollectingMachine)
      .field("seedingMachine", &AttachedTractorTools::seedingMachine)
      .field("wheelPileInSeedingMachine", &AttachedTractorTools::wheelPileInSeedingMachine)
      .field("tractorTrolley", &AttachedTractorTools::tractorTrolley)
      .field("hayRolls", &AttachedTractorTools::hayRolls)
      .instance(&AttachedTractorTools::instance);
}

}  // namespace farm

/*
 * Serves PlayerCollisionsDetector::MakeTheSwitch, which finds this component on the touched
 * trigger, calls EnableNextObjective and then reads the spawn point to place the vehicle.
 */
#include "game/level/scripts/next_objective_check.h"

namespace farm {

void NextObjectiveCheck::EnableNextObjective() {
  if (Object* o = nextObjective.get()) o->setActive(true);
}

void NextObjectiveCheck::bind() {
  Bind<NextObjectiveCheck>("NextObjectiveCheck")
      .field("nextObjective", &NextObjectiveCheck::nextObjective)
      .field("spawnPointForNextObjective", &NextObjectiveCheck::spawnPointForNextObjective)
      .method("EnableNextObjective", &NextObjectiveCheck::EnableNextObjective);
}

}  // namespace farm

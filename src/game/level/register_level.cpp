#include "game/level/game_manager.h"
#include "game/level/mission_steps.h"
#include "game/level/objective_guide.h"
#include "game/register.h"

namespace farm {

void registerLevelTypes() {
  GameManager::bind();
  // presentation beside the rules: guidance and the mission line
  ObjectiveGuide::bind();
  MissionSteps::bind();
}

}  // namespace farm

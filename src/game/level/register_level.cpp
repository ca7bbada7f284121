#include "game/level/final_cam_clear_view.h"
#include "game/level/game_manager.h"
#include "game/level/mission_steps.h"
#include "game/level/objective_guide.h"
#include "game/level/worked_ground.h"
#include "game/register.h"

namespace farm {

void registerLevelTypes() {
  GameManager::bind();
  // presentation beside the rules: guidance, the mission line, worked ground
  ObjectiveGuide::bind();
  MissionSteps::bind();
  WorkedGround::bind();
  FinalCamClearView::bind();
}

}  // namespace farm

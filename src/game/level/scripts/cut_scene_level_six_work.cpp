#include "game/level/scripts/cut_scene_level_six_work.h"

#include "game/level/scripts/script_support.h"
#include "game/shell/preffs_manager.h"
#include "platform/core/engine.h"
#include "platform/store/store.h"

namespace farm {

void CutSceneLevelSixWork::onStart() {
  int tractor = engine().store().getInt(PreffsManager::vehicleUnlocked);
  // A number the garage does not have drives the free tractor: the gameplay
  // controller decides so and reports it; the cut scene shows that tractor.
  if (tractor < 0 || static_cast<size_t>(tractor) >= allTractors.size()) tractor = 0;
  scripts::elementAt(allTractors, tractor, *this, "allTractors")->setActive(true);
}

void CutSceneLevelSixWork::ShowFillButton() {
  fillButton->setActive(true);
  // Everything in game time waits, the level's pending steps among them.
  engine().setTimeScale(0);
}

void CutSceneLevelSixWork::OnFillButtonClick() {
  engine().setTimeScale(1);
  fillButton->setActive(false);
}

void CutSceneLevelSixWork::bind() {
  Bind<CutSceneLevelSixWork>("CutSceneLevelSixWork")
      .field("fillButton", &CutSceneLevelSixWork::fillButton)
      .field("allTractors", &CutSceneLevelSixWork::allTractors)
      .method("ShowFillButton", &CutSceneLevelSixWork::ShowFillButton)
      .method("OnFillButtonClick", &CutSceneLevelSixWork::OnFillButtonClick);
}

}  // namespace farm

/*
 * Looks through the steps from the last down to the one after the current, so the first shown
 * object it meets is the furthest and the steps before that are skipped.
 */
#include "game/level/mission_steps.h"

#include "platform/ui/ui.h"

namespace farm {

void MissionSteps::onLateFrame() {
  // With five steps and currentStep 1 it tests 4, 3 and 2; if 3 is shown, the next frame tests
  // only 4.
  for (int i = static_cast<int>(stepShown.size()) - 1; i > currentStep; --i) {
    Object* o = stepShown[static_cast<size_t>(i)].get();
    if (!o || !o->activeInHierarchy()) continue;
    currentStep = i;
    // A line list shorter than stepShown gives an empty line, not an out-of-range read.
    auto lineOf = [i](const std::vector<std::string>& v) {
      return static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : std::string();
    };
    if (Text* t = line0.get()) t->text = lineOf(stepLine0);
    if (Text* t = line1.get()) t->text = lineOf(stepLine1);
    return;
  }
}

void MissionSteps::bind() {
  Bind<MissionSteps>("MissionSteps")
      .field("line0", &MissionSteps::line0)
      .field("line1", &MissionSteps::line1)
      .field("stepShown", &MissionSteps::stepShown)
      .field("stepLine0", &MissionSteps::stepLine0)
      .field("stepLine1", &MissionSteps::stepLine1)
      .field("currentStep", &MissionSteps::currentStep);
}

}  // namespace farm

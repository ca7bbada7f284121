// The mission line follows the level's progress: each step names an object
// whose showing starts it (the next checkpoint, the field, the finish flag)
// and the two lines that say what to do now. Until the first step the lines
// keep the scene's own text; a later step never gives way to an earlier one.
//
// Hook order: every onLateFrame (after the frame's delayed calls have shown
// what comes next) the highest step whose object is shown takes the lines.
#pragma once
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class Text;

class MissionSteps : public Behaviour {
 public:
  Ref<Text> line0, line1;                // the mission's two lines
  std::vector<Ref<Object>> stepShown;    // step i starts when this object is shown
  std::vector<std::string> stepLine0;    // the lines of step i
  std::vector<std::string> stepLine1;
  int currentStep = -1;                  // -1: the scene's text

  void onLateFrame() override;
  static void bind();
};

}  // namespace farm

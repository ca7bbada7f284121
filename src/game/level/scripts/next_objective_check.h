// On the switch trigger to the ox plough: what to show after the switch and
// where the plough continues. Runs nothing on its own.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class NextObjectiveCheck : public Behaviour {
 public:
  Ref<Object> nextObjective;               // shown after the switch; may be none
  Ref<Object> spawnPointForNextObjective;  // placement of the ox plough

  // Shows `nextObjective` when it is set.
  void EnableNextObjective();
  static void bind();
};

}  // namespace farm

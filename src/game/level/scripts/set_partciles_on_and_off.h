// A switch for an effect group, bound by the level to animation events or controls.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class SetPartcilesOnAndOff : public Behaviour {
 public:
  Ref<Object> particlesParent;  // the effect group

  void PlayParticles();  // shows particlesParent
  void StopParticles();  // hides it
  static void bind();
};

}  // namespace farm

// The final camera: circles the player about the world's vertical axis and
// keeps looking at it, every frame while shown.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class FinalCamScript : public Behaviour {
 public:
  float speed = 0;     // degrees per second of game time
  Ref<Object> player;  // circled and looked at

  void onFrame() override;
  static void bind();
};

}  // namespace farm

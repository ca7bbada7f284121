// Turns a camera steadily around a target about the world's vertical axis,
// at 20 * speedMod degrees per second of game time.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class CameraRotate : public Behaviour {
 public:
  Ref<Object> target;
  float speedMod = 1;
  Vec3 point{};  // centre of the orbit, fixed at start

  void onStart() override;
  void onFrame() override;
  static void bind();
};

}  // namespace farm

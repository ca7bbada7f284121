/*
 * The camera is moved first and aimed second, so it faces the player from its new place.
 */
#include "game/level/scripts/final_cam_script.h"

#include "platform/core/engine.h"

namespace farm {

void FinalCamScript::onFrame() {
  const Vec3 centre = player->position();
  // At a speed of 30, a 0.02 s frame turns it by 0.6 degrees.
  object().rotateAround(centre, {0, 1, 0}, speed * static_cast<float>(engine().deltaTime()));
  object().lookAt(centre, {0, 1, 0});
}

void FinalCamScript::bind() {
  Bind<FinalCamScript>("FinalCamScript")
      .field("speed", &FinalCamScript::speed)
      .field("player", &FinalCamScript::player);
}

}  // namespace farm

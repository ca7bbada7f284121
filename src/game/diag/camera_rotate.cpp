#include "game/diag/camera_rotate.h"

#include "platform/core/engine.h"

namespace farm {

void CameraRotate::onStart() {
  // Without a target the orbit keeps its facing and circles the origin;
  // the failure is not reported.
  try {
    Vec3 p = target->position();
    point = p;
    object().lookAt(point);
  } catch (const std::exception&) {
  }
}

void CameraRotate::onFrame() {
  try {
    object().rotateAround(point, {0, 1, 0}, static_cast<float>(engine().deltaTime()) * 20.0f * speedMod);
  } catch (const std::exception&) {
  }
}

void CameraRotate::bind() {
  Bind<CameraRotate>("CameraRotate")
      .field("target", &CameraRotate::target)
      .field("speedMod", &CameraRotate::speedMod)
      .field("point", &CameraRotate::point);
}

}  // namespace farm

/*
 * Registers both diagnostic behaviours, the frame-rate counter and the orbiting camera.
 */
#include "game/diag/camera_rotate.h"
#include "game/diag/fps_counte.h"
#include "game/register.h"

namespace farm {

void registerDiagTypes() {
  FPS_COUNTE::bind();
  CameraRotate::bind();
}

}  // namespace farm

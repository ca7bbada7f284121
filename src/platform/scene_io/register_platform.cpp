// The platform's own component types, every one of them in this one list, so
// scenes can place colliders, bodies, the sky material and the UI, media and
// vehicle kit types by name.
#include "platform/core/registry.h"
#include "platform/device/nav_agent.h"
#include "platform/media/media.h"
#include "platform/media/sky.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

void registerPlatformTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  Registry::global().addTag("Untagged");  // what an object carries when it needs no other
  BoxCollider::bind();
  SphereCollider::bind();
  RigidBody::bind();
  SkyMaterial::bind();
  UiRect::bind();
  Button::bind();
  Text::bind();
  Image::bind();
  Slider::bind();
  PressArea::bind();
  Canvas::bind();
  AnimationClip::bind();
  Animation::bind();
  Animator::bind();
  AudioSource::bind();
  SpriteRenderer::bind();
  ParticleEffect::bind();
  RainCameraEffect::bind();
  Camera::bind();
  NavAgent::bind();
  CarController::bind();
  FollowCamera::bind();
  CrashFeedback::bind();
  SceneryClearance::bind();
  DrivingUI::bind();
  DrivingHint::bind();
}

}  // namespace farm

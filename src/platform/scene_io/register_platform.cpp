// The platform's own component types, so scenes can place colliders, bodies,
// the sky material and the UI, media and vehicle kit types by name.
#include "platform/core/registry.h"
#include "platform/media/sky.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"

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
  registerUiMediaKitTypes();
}

}  // namespace farm

#include "game/level/scripts/skinned_mesh_movements.h"

#include "game/level/scripts/script_support.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/physics/physics.h"

namespace farm {

namespace {
constexpr float kSamePoint = 0.00001f;  // closer than this, there is no direction

Vec3 unitTowards(Vec3 from, Vec3 to) {
  const Vec3 d = to - from;
  const float len = d.length();
  return len <= kSamePoint ? Vec3{} : d / len;
}
}  // namespace

void SkinnedMeshMovements::onStart() {
  rigidBody = object().get<RigidBody>();
  ChooseNewDestination();
}

Vec3 SkinnedMeshMovements::target() { return scripts::elementAt(waypoints, index, *this, "waypoints")->position(); }

void SkinnedMeshMovements::ChooseNewDestination() {
  index = engine().device().randomRange(0, static_cast<int>(waypoints.size()));
  // The next frame replaces this with the walking velocity.
  rigidBody->velocity = unitTowards(object().position(), target());
}

void SkinnedMeshMovements::onFrame() {
  const Vec3 here = object().position();
  const Vec3 d = unitTowards(here, target());
  const Vec3 v{speed * d.x, 0, speed * d.z};
  // Standing on (or under) the waypoint there is no way to face: keep the facing.
  if (v.lengthSq() > 0) object().lookAt(here + v, {0, 1, 0});
  rigidBody->velocity = v;
  // Slower than 1 unit per second means arrived, or right under or over it.
  if (v.length() < 1.0f) ChooseNewDestination();
}

void SkinnedMeshMovements::bind() {
  Bind<SkinnedMeshMovements>("SkinnedMeshMovements")
      .field("waypoints", &SkinnedMeshMovements::waypoints)
      .field("speed", &SkinnedMeshMovements::speed)
      .field("rigidBody", &SkinnedMeshMovements::rigidBody)
      .field("index", &SkinnedMeshMovements::index);
}

}  // namespace farm

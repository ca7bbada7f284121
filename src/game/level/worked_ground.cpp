#include "game/level/worked_ground.h"

#include <cmath>

#include "game/level/game_manager.h"
#include "game/level/scripts/level_manager.h"
#include "platform/core/engine.h"

namespace farm {

namespace {

// The footprint of a spot on the ground, in metres (its mesh, scaled).
Vec3 footprint(const Object& o) {
  Vec3 s = mul(o.lossyScale(), o.mesh.shape == MeshDesc::Shape::None ? Vec3{2, 1, 2} : o.mesh.size);
  return {std::fabs(s.x), 0, std::fabs(s.z)};
}

}  // namespace

Object& WorkedGround::piece(const char* name, MeshDesc::Shape shape, Vec3 size, Vec3 color, Vec3 at, Vec3 along) {
  Object& o = engine().createObject(name, &object());
  o.mesh.shape = shape;
  o.mesh.size = size;
  o.mesh.color = color;
  float yaw = std::atan2(along.x, along.z) * kRadToDeg;
  o.setPositionAndRotation(at, Quat::euler(0, yaw, 0));
  return o;
}

void WorkedGround::dress(const ObjectiveSpot& s, Vec3 along) {
  const Object& o = *s.object;
  const Vec3 p = o.position();
  const Vec3 across{along.z, 0, -along.x};
  const Vec3 f = footprint(o);
  // The spot's extent along the way the vehicle went, so rows join up spot to spot.
  const float length = std::max(0.5f, std::fabs(along.x) * f.x + std::fabs(along.z) * f.z - 0.1f);
  switch (s.work) {
    case ObjectiveSpot::Work::Ploughed:
      // Three ridges of turned soil, as the share leaves them.
      for (float k : {-0.6f, 0.0f, 0.6f})
        piece("Furrow", MeshDesc::Shape::Box, {0.22f, 0.06f, length}, furrowColor, p + across * k + Vec3{0, 0.03f, 0},
              along);
      break;
    case ObjectiveSpot::Work::Sown: {
      // Seedlings along the sown row (the spot's own length).
      const Quat q = o.rotation();
      const Vec3 row = q * Vec3{0, 0, 1};
      const float half = std::max(f.x, f.z) * 0.4f;
      for (int i = 0; i < 4; ++i) {
        float t = -half + 2 * half * (static_cast<float>(i) + 0.5f) / 4;
        piece("Seedling", MeshDesc::Shape::Sphere, {0.3f, 0.34f, 0.3f}, seedlingColor, p + row * t + Vec3{0, 0.2f, 0},
              row);
      }
      break;
    }
    case ObjectiveSpot::Work::Mown:
      // Pale stubble where the grass stood, and its cut grass laid in a row.
      // Both reach past the tuft towards its neighbours, so a mown lane reads as one.
      piece("MownPatch", MeshDesc::Shape::Plane, {f.x + 1.0f, 1, f.z + 1.0f}, stubbleColor, p + Vec3{0, 0.03f, 0},
            {0, 0, 1});
      piece("CutGrassRow", MeshDesc::Shape::Box, {0.7f, 0.2f, length + 1.4f}, cutGrassColor, p + Vec3{0, 0.1f, 0},
            along);
      break;
    case ObjectiveSpot::Work::None: break;
  }
}

void WorkedGround::dressIfWorked(size_t i, Vec3 along) {
  if (dressed_[i] || !spots_[i].object.get() || !workDone(spots_[i])) return;
  dressed_[i] = true;
  dress(spots_[i], along);
}

void WorkedGround::onLateFrame() {
  LevelManager* lm = LevelManager::instance.get();
  Object* root = lm ? &lm->object() : nullptr;
  if (root != gatheredFor_) {
    gatheredFor_ = root;
    spots_ = root ? collectWorkSpots(*root) : std::vector<ObjectiveSpot>{};
    dressed_.assign(spots_.size(), false);
    spotOf_.clear();
    for (size_t i = 0; i < spots_.size(); ++i) {
      Object* o = spots_[i].object.get();
      spotOf_.emplace(o, i);
      if (Object* c = o->child(0)) spotOf_.emplace(c, i);
    }
    checkedFor_ = ~uint64_t{0};
    // Work done before we looked (none in a fresh level) is not dressed.
    for (size_t i = 0; i < spots_.size(); ++i) dressed_[i] = workDone(spots_[i]);
  }
  // Work is done only by showing, hiding or enabling something: nothing new
  // to dress while the scene's state stays as it was.
  if (spots_.empty() || engine().stateVersion() == checkedFor_) return;
  const uint64_t since = checkedFor_;
  checkedFor_ = engine().stateVersion();
  GameManager* gm = GameManager::instance.get();
  Object* vehicle = gm ? gm->currentPlayerOperatedVehicle.get() : nullptr;
  const Vec3 along = vehicle ? travelDirection(*vehicle) : Vec3{0, 0, 1};
  // Only the spots whose objects changed; all of them when the engine's
  // record of changes does not reach back to the last look.
  const bool traced = since != ~uint64_t{0} && engine().changesSince(since, [&](Object* changed) {
    auto [from, to] = spotOf_.equal_range(changed);
    for (auto it = from; it != to; ++it) dressIfWorked(it->second, along);
  });
  if (!traced)
    for (size_t i = 0; i < spots_.size(); ++i) dressIfWorked(i, along);
}

void WorkedGround::bind() {
  Bind<WorkedGround>("WorkedGround")
      .field("furrowColor", &WorkedGround::furrowColor)
      .field("seedlingColor", &WorkedGround::seedlingColor)
      .field("stubbleColor", &WorkedGround::stubbleColor)
      .field("cutGrassColor", &WorkedGround::cutGrassColor);
}

}  // namespace farm

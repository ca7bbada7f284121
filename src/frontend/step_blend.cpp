#include "frontend/step_blend.h"

#include <cmath>

#include "frontend/scene_scan.h"
#include "platform/core/object.h"
#include "platform/media/media.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

namespace {

// Farther in one step than anything in the game drives (300 m/s), or turned
// more than a quarter turn: the object was put there, not moved there.
constexpr float kJumpMetres = 5.0f;
constexpr float kJumpTurnCos = 0.7071f;  // cos of half of 90 degrees

Placement placementOf(const Object& o) { return {o.position(), o.rotation(), o.lossyScale()}; }

float quatDot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

}  // namespace

void drawnObjects(const SceneScan& scan, std::vector<const Object*>& out) {
  out.clear();
  out.reserve(scan.meshes.size() + scan.sprites.size() + scan.cameras.size() + 1);
  for (const Object* o : scan.meshes) out.push_back(o);
  for (const SpriteRenderer* s : scan.sprites) out.push_back(&s->object());
  for (const Camera* c : scan.cameras) out.push_back(&c->object());
  if (scan.followCamera) out.push_back(&scan.followCamera->object());
}

Placement blendPlacement(const Placement& from, const Placement& to, float t) {
  Placement p;
  p.pos = from.pos + (to.pos - from.pos) * t;
  p.scale = from.scale + (to.scale - from.scale) * t;
  // The shorter way round: q and -q are the same turn.
  const float s = quatDot(from.rot, to.rot) < 0 ? -1.0f : 1.0f;
  p.rot = Quat{from.rot.x + (s * to.rot.x - from.rot.x) * t, from.rot.y + (s * to.rot.y - from.rot.y) * t,
               from.rot.z + (s * to.rot.z - from.rot.z) * t, from.rot.w + (s * to.rot.w - from.rot.w) * t}
              .normalized();
  return p;
}

bool jumpedBetween(const Placement& from, const Placement& to) {
  if ((to.pos - from.pos).lengthSq() > kJumpMetres * kJumpMetres) return true;
  if (std::fabs(quatDot(from.rot, to.rot)) < kJumpTurnCos) return true;
  // Grown or shrunk to more than twice (or under half) along an axis: popped.
  auto popped = [](float a, float b) { return std::fabs(b) > 2 * std::fabs(a) || std::fabs(a) > 2 * std::fabs(b); };
  return popped(from.scale.x, to.scale.x) || popped(from.scale.y, to.scale.y) || popped(from.scale.z, to.scale.z);
}

void StepBlend::keep(const std::vector<const Object*>& objects) {
  kept_.resize(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const Object* o = objects[i];
    Kept& k = kept_[i];
    if (k.object != o || k.life.get() != o->lifeToken().get()) {
      k.object = o;
      k.life = o->lifeToken();
    }
    k.version = o->transformVersion();
    k.place = placementOf(*o);
  }
  byObject_.clear();
  indexed_ = false;
}

void StepBlend::clear() {
  kept_.clear();
  byObject_.clear();
  indexed_ = false;
  phase_ = 1;
}

const StepBlend::Kept* StepBlend::find(const Object& o, size_t index) {
  auto same = [&](const Kept& k) { return k.object == &o && k.life.get() == o.lifeToken().get(); };
  // Mostly the scene is as it was at the step, in the same order.
  if (index < kept_.size() && same(kept_[index])) return &kept_[index];
  if (!indexed_) {
    for (size_t i = 0; i < kept_.size(); ++i) byObject_.emplace(kept_[i].object, i);
    indexed_ = true;
  }
  auto it = byObject_.find(&o);
  return it != byObject_.end() && same(kept_[it->second]) ? &kept_[it->second] : nullptr;
}

Placement StepBlend::at(const Object& o, size_t index) {
  const Placement now = placementOf(o);
  if (!blending()) return now;
  const Kept* k = find(o, index);
  // Made since the step, unmoved, or put somewhere new: where it stands.
  if (!k || k->version == o.transformVersion() || jumpedBetween(k->place, now)) return now;
  return blendPlacement(k->place, now, phase_);
}

}  // namespace farm

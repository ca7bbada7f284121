#include "game/level/final_cam_clear_view.h"

#include <algorithm>
#include <cmath>

#include "game/level/scripts/final_cam_script.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"

namespace farm {

namespace {

constexpr float kLook = 1.0f;      // metres above the vehicle's origin the camera must see
constexpr float kNear = 25.0f;     // metres around the vehicle that can stand in the way
constexpr float kStep = 0.5f;      // metres between the heights tried
constexpr float kHalfWidth = 2.2f; // metres either side of the vehicle's middle that must show
constexpr float kAhead = 1.0f;     // seconds of circling looked ahead, so the rise starts in time
constexpr long kAheadObjects = 16;  // objects of a branch asked for before they are looked at

// Does the segment a-b pass through the box (slab test)?
bool crosses(Vec3 a, Vec3 b, Vec3 lo, Vec3 hi) {
  float t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    float d = b[i] - a[i];
    if (std::fabs(d) < 1e-6f) {
      if (a[i] < lo[i] || a[i] > hi[i]) return false;
      continue;
    }
    float u = (lo[i] - a[i]) / d, v = (hi[i] - a[i]) / d;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

Object* FinalCamClearView::subject() {
  if (Object* p = player.get()) return p;
  if (auto* f = object().get<FinalCamScript>()) return f->player.get();
  return nullptr;
}

void FinalCamClearView::onEnable() {
  rise = 0;
  showRise(nullptr);
  scenery_.clear();
  const Object* who = subject();
  if (!who) return;
  const Vec3 c = who->position();
  // Every shown object but the vehicle's and the camera's own parts, depth
  // first with the branches still to finish on a stack: hidden branches and
  // those two are passed by whole, and a field's patches (flat leaves) on
  // their mesh alone, read straight from their parent's list. On a large field
  // they are most of the scene, and this runs in the frame the level completes.
  std::vector<Branch>& stack = walk_;
  stack.clear();
  const auto& roots = engine().roots();
  stack.push_back({roots.data(), roots.data() + roots.size()});
  while (!stack.empty()) {
    Branch& at = stack.back();
    if (at.next == at.end) {
      stack.pop_back();
      continue;
    }
    // A field's patches are far apart in memory: ask for those a few ahead.
    if (at.end - at.next > kAheadObjects) {
      const Object* soon = at.next[kAheadObjects];
      __builtin_prefetch(&soon->mesh);
      __builtin_prefetch(&soon->children());
    }
    const Object& o = **at.next++;
    const MeshDesc::Shape shape = o.mesh.shape;
    const bool flat = shape == MeshDesc::Shape::None || shape == MeshDesc::Shape::Plane;
    const auto& children = o.children();
    if (flat && children.empty()) continue;
    if (o.isDestroying() || !o.activeSelf() || &o == who || &o == &object()) continue;
    if (!children.empty()) stack.push_back({children.data(), children.data() + children.size()});
    if (flat) continue;
    const Vec3 s = mul(o.lossyScale(), o.mesh.size);
    const Vec3 half{std::fabs(s.x) * 0.5f, std::fabs(s.y) * 0.5f, std::fabs(s.z) * 0.5f};
    // The ground, fields and roads are under the view, not in it.
    if (half.y < 0.15f) continue;
    // World box of the rotated shape.
    const Quat q = o.rotation();
    Vec3 ext{};
    for (Vec3 axis : {Vec3{half.x, 0, 0}, Vec3{0, half.y, 0}, Vec3{0, 0, half.z}}) {
      Vec3 w = q * axis;
      ext += Vec3{std::fabs(w.x), std::fabs(w.y), std::fabs(w.z)};
    }
    const Vec3 p = o.position();
    if (std::hypot(p.x - c.x, p.z - c.z) > kNear + std::max(ext.x, ext.z)) continue;
    scenery_.push_back({p - ext, p + ext});
  }
}

// The vehicle is in view when its middle, both sides and its top are: a post
// that hides half of it is in the way as much as one that hides it all.
bool FinalCamClearView::blocked(Vec3 eye, Vec3 at) const {
  Vec3 side{at.z - eye.z, 0, eye.x - at.x};
  side = side.normalized() * kHalfWidth;
  const Vec3 looks[] = {at, at + side, at - side, at + Vec3{0, kLook, 0}};
  for (const Box& b : scenery_)
    for (Vec3 p : looks)
      if (crosses(eye, p, b.lo, b.hi)) return true;
  return false;
}

void FinalCamClearView::onLateFrame() {
  Object* who = subject();
  if (!who || scenery_.empty()) return;
  const Object& cam = object();
  const Vec3 at = who->position() + Vec3{0, kLook, 0};
  const Vec3 eye = cam.position() + Vec3{0, rise, 0};  // where the view is drawn from
  // Where the circling takes the camera next: the rise must clear that view too.
  const auto* circling = cam.get<FinalCamScript>();
  const float turn = circling ? circling->speed * kAhead : 0.0f;
  const Vec3 next = who->position() + Quat::angleAxis(turn, {0, 1, 0}) * (eye - who->position());
  float need = 0;
  while (rise + need < maxRise &&
         (blocked(eye + Vec3{0, need, 0}, at) || blocked(next + Vec3{0, need, 0}, at)))
    need += kStep;
  need = std::min(need, maxRise - rise);
  if (need > 0) rise += std::min(need, riseSpeed * static_cast<float>(engine().deltaTime()));
  showRise(who);
}

void FinalCamClearView::onDisable() { showRise(nullptr); }

void FinalCamClearView::showRise(const Object* who) {
  Camera* lens = object().get<Camera>();
  if (!lens) return;
  const Object& cam = object();
  if (!who || rise <= 0) {
    lens->viewShift = {}, lens->viewTurn = {};
    return;
  }
  // The camera moved on its circle this frame: the lifted eye goes with it,
  // turned to look at the vehicle as the camera itself does.
  const Quat own = cam.rotation(), back = own.inverse();
  const Vec3 eye = cam.position() + Vec3{0, rise, 0};
  const Vec3 towards = who->position() - eye;
  const Quat look = towards.lengthSq() < 1e-12f ? own : Quat::lookRotation(towards, {0, 1, 0});
  lens->viewShift = back * Vec3{0, rise, 0};
  lens->viewTurn = (back * look).normalized();
}

void FinalCamClearView::bind() {
  Bind<FinalCamClearView>("FinalCamClearView")
      .field("player", &FinalCamClearView::player)
      .field("maxRise", &FinalCamClearView::maxRise)
      .field("riseSpeed", &FinalCamClearView::riseSpeed)
      .field("rise", &FinalCamClearView::rise);
}

}  // namespace farm

// The vehicle kit: an arcade car on a rigid body, its follow camera, the
// on-screen driving UI and the scenarios' autopilot.
//
// Sections: kit settings | car | follow camera (and keeping cameras out of
//           scenery, its shake) | a camera fixed to its vehicle | crash
//           feedback | driving UI | autopilot
#include "platform/vehicle/vehicle.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/media/media.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

namespace farm {

namespace {

// Tuning of the arcade model, per second at full input.
constexpr float kReverseShare = 0.4f;   // reverse top speed as a share of forward
constexpr float kAccelShare = 0.4f;     // of top speed gained per second under throttle
constexpr float kMinAccel = 2.0f;       // units/s^2, so a weak engine still pulls away
constexpr float kCoastDecel = 1.5f;     // engine braking with the throttle released
constexpr float kBrakeDecel = 14.0f;    // full brake
constexpr float kGrip = 8.0f;           // sideways slip lost per second
constexpr float kBaseLength = 10.0f;    // the follow camera's unit of distance and height
constexpr float kTowedRise = 0.7f;      // metres the camera rises per metre it backs off for a tow

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

float approach(float from, float to, float step) {
  if (from < to) return std::min(to, from + step);
  return std::max(to, from - step);
}

// Speed at which full steer reaches the full turn rate; slower, the car turns
// in proportion to its speed.
float fullSteerSpeed(const CarController& c) { return std::max(0.5f, 0.5f * c.maxSpeed); }

// The first shown car whose engine runs, in hierarchy order: the player's.
// Asked every frame, so it looks through the engine's few cars rather than
// every object of the scene (a field has thousands).
CarController* firstRunningCar(Engine& e) {
  CarController* found = nullptr;
  const TypeInfo* type = Registry::global().of<CarController>();
  if (!type) {
    e.forEachObject([&](Object& o) {
      if (found || !o.activeInHierarchy()) return;
      for (CarController* c : o.getAll<CarController>())
        if (c->isActiveAndEnabled() && c->engineRunning) { found = c; return; }
    });
    return found;
  }
  // Two cars on one object: the first in component order.
  auto before = [&e](const CarController& a, const CarController& b) {
    if (&a.object() != &b.object()) return e.hierarchyBefore(a.object(), b.object());
    for (auto& c : a.object().components()) {
      if (c.get() == &a) return true;
      if (c.get() == &b) return false;
    }
    return false;
  };
  for (Component* c : e.componentsOfType(type)) {
    auto* car = static_cast<CarController*>(c);
    if (!car->isActiveAndEnabled() || !car->engineRunning) continue;
    if (!found || before(*car, *found)) found = car;
  }
  return found;
}

}  // namespace

// --- kit settings ---

const std::vector<std::string>& farmEnumNames(ControlScheme) {
  static const std::vector<std::string> names{"TouchButtons", "SteeringWheel", "Tilt"};
  return names;
}

std::optional<ControlScheme> controlSchemeFromStored(int stored) {
  switch (stored) {
    case 0: return ControlScheme::TouchButtons;
    case 1: return ControlScheme::SteeringWheel;
    case 2: return ControlScheme::Tilt;
    default: return std::nullopt;
  }
}

ControlScheme VehicleKit::scheme = ControlScheme::TouchButtons;
float VehicleKit::tiltSensitivity = 1.0f;

void VehicleKit::reset() {
  scheme = ControlScheme::TouchButtons;
  tiltSensitivity = 1.0f;
}

// --- car ---

void CarController::killEngine() { engineRunning = false; }
void CarController::startEngine() { engineRunning = true; }

float CarController::speed() const {
  RigidBody* rb = object().get<RigidBody>();
  if (!rb) return 0;
  return dot(rb->velocity, flat(object().forward()).normalized());
}

void CarController::onFrame() {
  RigidBody* rb = object().get<RigidBody>();
  if (!rb) {
    if (!warnedNoBody_) {
      warnedNoBody_ = true;
      engine().log().error("CarController: " + object().path() +
                           " has no RigidBody to drive; add one to the car's object");
    }
    return;
  }
  float dt = static_cast<float>(engine().deltaTime());
  if (dt <= 0) return;
  Object& o = object();
  Vec3 fwd = flat(o.forward()).normalized();
  if (fwd.lengthSq() == 0) return;  // standing on its nose: nothing to drive along
  Vec3 v = rb->velocity;
  float s = dot(v, fwd);
  Vec3 side = flat(v) - fwd * s;

  float throttle = std::clamp(input.throttle, -1.0f, 1.0f);
  float steer = std::clamp(input.steer, -1.0f, 1.0f);
  float brake = std::clamp(input.brake, 0.0f, 1.0f);

  if (engineRunning) {
    float top = std::max(0.0f, maxSpeed * engineTorque / 100.0f);
    float target = throttle >= 0 ? throttle * top : throttle * top * kReverseShare;
    float accel = std::max(kMinAccel, top * kAccelShare);
    if (throttle == 0) accel = kCoastDecel;
    // Pushing against the motion stops the car as hard as the brake does.
    else if (s * target < 0) accel = std::max(accel, kBrakeDecel * std::fabs(throttle));
    s = approach(s, target, accel * dt);
  }
  if (brake > 0) s = approach(s, 0, kBrakeDecel * brake * dt);

  float turnShare = std::clamp(s / fullSteerSpeed(*this), -1.0f, 1.0f);
  float yaw = steerRate * steer * turnShare * dt;
  if (yaw != 0) {
    o.rotate({0, yaw, 0}, true);
    fwd = flat(o.forward()).normalized();
  }
  side *= std::exp(-kGrip * dt);
  rb->velocity = fwd * s + side + Vec3{0, v.y, 0};
}

void CarController::bind() {
  Bind<CarController>("CarController")
      .field("engineTorque", &CarController::engineTorque)
      .field("maxSpeed", &CarController::maxSpeed)
      .field("steerRate", &CarController::steerRate)
      .field("engineRunning", &CarController::engineRunning)
      .method("KillEngine", &CarController::killEngine)
      .method("StartEngine", &CarController::startEngine);
  // The kit's settings are the run's: each run starts from the defaults.
  Registry::global().keepInitial(&VehicleKit::scheme);
  Registry::global().keepInitial(&VehicleKit::tiltSensitivity);
}

// --- follow camera ---

namespace {

// Walks the shown parts below the vehicle in its own frame: `at` is a part's
// position relative to the vehicle's (turned by the vehicle's rotation back,
// not yet divided by its scale), `turn` its rotation relative to the
// vehicle's, `scale` its world scale. The same steps as the world transform
// (Object::refreshWorld) with the vehicle's position and rotation left out.
struct Frame {
  Vec3 at{};
  Quat turn{};
  Vec3 scale{1, 1, 1};
};

Frame partFrame(const Frame& parent, const Object& o) {
  Frame f;
  f.turn = (parent.turn * o.localRotation()).normalized();
  f.scale = mul(parent.scale, o.localScale());
  f.at = parent.at + parent.turn * mul(parent.scale, o.localPosition());
  return f;
}

float safeDivide(float a, float s) { return std::fabs(s) > 1e-8f ? a / s : 0.0f; }

template <class Visit>
void forEachShownPart(const Object& o, const Frame& frame, Visit& visit) {
  for (const Object* c : o.children()) {
    if (!c->activeSelf()) continue;
    Frame f = partFrame(frame, *c);
    visit(*c, f);
    forEachShownPart(*c, f, visit);
  }
}

// The shown parts' stamps and looks in walk order, with no transform worked out.
template <class Visit>
bool everyShownPart(const Object& o, Visit& visit) {
  for (const Object* c : o.children()) {
    if (!c->activeSelf()) continue;
    if (!visit(*c) || !everyShownPart(*c, visit)) return false;
  }
  return true;
}

}  // namespace

float towedLength(const Object& vehicle) {
  const auto* body = vehicle.get<BoxCollider>();
  if (!body) return 0;
  const float bodyRear = body->center.z - body->size.z * 0.5f;
  const Vec3 vehicleScale = vehicle.lossyScale();
  float rear = bodyRear;
  auto visit = [&](const Object& o, const Frame& f) {
    if (o.mesh.shape == MeshDesc::Shape::None) return;
    Vec3 s = mul(f.scale, o.mesh.size);
    float half = 0.5f * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    rear = std::min(rear, safeDivide(f.at.z, vehicleScale.z) - half);
  };
  Frame root;
  root.scale = vehicleScale;
  forEachShownPart(vehicle, root, visit);
  // A hand's breadth of wheel past the body is the vehicle's own.
  return std::max(0.0f, bodyRear - rear - 0.3f);
}

bool TowedLengthCache::Part::same(const Object& o) const {
  return &o == object && place == o.placeStamp() && (!turnMatters || turn == o.turnStamp()) &&
         children == o.childCount() && shape == o.mesh.shape && size == o.mesh.size;
}

bool TowedLengthCache::unchanged(const Object& vehicle, const BoxCollider* body) {
  if (vehicle_.get() != &vehicle || body_.get() != body) return false;
  if (body && (body->center != bodyCenter_ || body->size != bodySize_)) return false;
  if (vehicle.lossyScale() != scale_ || vehicle.childCount() != vehicleChildren_) return false;
  const uint64_t state = vehicle.engine().stateVersion();
  if (state == partsAt_) {
    for (const Part& p : parts_)
      if (!p.same(*p.object)) return false;
    return true;
  }
  size_t i = 0;
  bool leaving = false;
  auto same = [&](const Object& o) {
    leaving = leaving || o.isDestroying();
    return i < parts_.size() && parts_[i++].same(o);
  };
  if (!everyShownPart(vehicle, same) || i != parts_.size()) return false;
  // A part on its way out is freed at the end of the frame, with no new
  // state version: until it is gone, the parts are walked.
  if (!leaving) partsAt_ = state;
  return true;
}

// Records the shown parts below o in walk order; true when one of them sits
// off its parent's origin, so that turning o moves it.
bool TowedLengthCache::keepParts(const Object& o) {
  bool off = false;
  for (const Object* c : o.children()) {
    if (!c->activeSelf()) continue;
    const size_t at = parts_.size();
    parts_.push_back({c, c->placeStamp(), c->turnStamp(), false, c->childCount(), c->mesh.shape, c->mesh.size});
    const bool below = keepParts(*c);
    parts_[at].turnMatters = below;
    off = off || below || c->localPosition() != Vec3{};
  }
  return off;
}

float TowedLengthCache::of(const Object& vehicle) {
  const auto* body = vehicle.get<BoxCollider>();
  if (unchanged(vehicle, body)) return length_;
  ++measured_;
  vehicle_ = Ref<Object>(const_cast<Object*>(&vehicle));
  body_ = Ref<BoxCollider>(const_cast<BoxCollider*>(body));
  bodyCenter_ = body ? body->center : Vec3{};
  bodySize_ = body ? body->size : Vec3{};
  scale_ = vehicle.lossyScale();
  parts_.clear();
  keepParts(vehicle);
  vehicleChildren_ = vehicle.childCount();
  const bool leaving = std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.object->isDestroying(); });
  partsAt_ = leaving ? 0 : vehicle.engine().stateVersion();
  length_ = towedLength(vehicle);
  return length_;
}

// --- keeping the camera out of scenery ---

namespace {

constexpr float kCameraClearance = 0.4f;  // metres the camera keeps from scenery
// How far a solid's shown parts may reach beyond its collider: a crown round
// its trunk, a windmill's sails round its tower.
constexpr float kSceneryReach = 8.0f;
constexpr float kSearchSpare = 6.0f;  // metres searched beyond what a frame needs

Vec3 absv3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Where along from + d*t (t in 0..1) the segment enters the box of centre c,
// turn q and half extents h; 1 when it misses, and when it starts inside.
float entersBox(Vec3 from, Vec3 d, Vec3 c, Quat q, Vec3 h) {
  const Quat back = q.inverse();
  const Vec3 o = back * (from - c), v = back * d;
  float t0 = 0, t1 = 1;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(o[i]) > h[i]) inside = false;
    if (std::fabs(v[i]) < 1e-9f) {
      if (std::fabs(o[i]) > h[i]) return 1;
      continue;
    }
    float a = (-h[i] - o[i]) / v[i], b = (h[i] - o[i]) / v[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return 1;
  }
  return inside ? 1 : t0;
}

// The same for the ellipsoid of those half extents (a sphere mesh, a crown).
float entersEllipsoid(Vec3 from, Vec3 d, Vec3 c, Quat q, Vec3 h) {
  const Quat back = q.inverse();
  Vec3 o = back * (from - c), v = back * d;
  for (int i = 0; i < 3; ++i) {
    const float r = std::max(h[i], 1e-6f);
    o[i] /= r;
    v[i] /= r;
  }
  const float a = v.lengthSq(), b = dot(o, v), k = o.lengthSq() - 1;
  if (k <= 0 || a < 1e-12f) return 1;  // starts inside, or no way to go
  const float disc = b * b - a * k;
  if (disc < 0) return 1;
  const float t = (-b - std::sqrt(disc)) / a;
  return t >= 0 && t <= 1 ? t : 1;
}

float entersMesh(Vec3 from, Vec3 d, const Object& o, float clearance) {
  const MeshDesc& m = o.mesh;
  if (m.shape == MeshDesc::Shape::None || m.shape == MeshDesc::Shape::Plane) return 1;
  Vec3 h = absv3(mul(o.lossyScale(), m.size)) * 0.5f + Vec3{clearance, clearance, clearance};
  return m.shape == MeshDesc::Shape::Sphere ? entersEllipsoid(from, d, o.position(), o.rotation(), h)
                                            : entersBox(from, d, o.position(), o.rotation(), h);
}

template <class Visit>
void forEachShownBelow(const Object& o, Visit& visit) {
  visit(o);
  for (const Object* c : o.children())
    if (c->activeSelf()) forEachShownBelow(*c, visit);
}

// Whether the segment from + d*t (t in 0..1) passes within r of c.
bool passesWithin(Vec3 from, Vec3 d, Vec3 c, float r) {
  const float len2 = d.lengthSq();
  const float t = len2 > 0 ? std::clamp(dot(c - from, d) / len2, 0.0f, 1.0f) : 0.0f;
  return (from + d * t - c).lengthSq() <= r * r;
}

}  // namespace

// A solid as a ball that holds its collider and every shown part below it in
// any pose their parents may turn them to (a windmill's sails as they spin),
// worked out once a search.
SceneryNear::Solid SceneryNear::solidOf(Collider& c) {
  const Aabb b = c.worldBounds();
  const Vec3 centre = (b.min + b.max) * 0.5f;
  float reach = (b.max - centre).length();
  auto visit = [&](const Object& part) {
    const MeshDesc& m = part.mesh;
    if (m.shape == MeshDesc::Shape::None || m.shape == MeshDesc::Shape::Plane) return;
    const Object* pivot = &part == &c.object() || !part.parent() ? &part : part.parent();
    const float extent = (mul(part.lossyScale(), m.size) * 0.5f).length();
    reach = std::max(reach, (pivot->position() - centre).length() + (part.position() - pivot->position()).length() + extent);
  };
  forEachShownBelow(c.object(), visit);
  return {&c, centre, reach};
}

float SceneryNear::clearAlong(Engine& e, Vec3 from, Vec3 to, float clearance) {
  const Vec3 d = to - from;
  const float grow = kSceneryReach + clearance;
  const Aabb need{{std::min(from.x, to.x) - grow, std::min(from.y, to.y) - grow, std::min(from.z, to.z) - grow},
                  {std::max(from.x, to.x) + grow, std::max(from.y, to.y) + grow, std::max(from.z, to.z) + grow}};
  auto within = [](const Aabb& inner, const Aabb& outer) {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
           inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
  };
  if (!valid_ || engine_ != &e || version_ != e.stateVersion() || filed_ != e.physics().staticsFiled() ||
      !within(need, box_)) {
    // Searched with room to spare, so a camera trailing its vehicle searches
    // again only every few metres.
    const Vec3 spare{kSearchSpare, kSearchSpare, kSearchSpare};
    box_ = {need.min - spare, need.max + spare};
    found_.clear();
    e.physics().solidStaticsIn(box_, found_);
    solids_.clear();
    for (Collider* c : found_) solids_.push_back(solidOf(*c));
    engine_ = &e;
    version_ = e.stateVersion();
    filed_ = e.physics().staticsFiled();
    valid_ = true;
    ++searches_;
  }
  float t = 1;
  const Vec3 pad{clearance, clearance, clearance};
  for (const Solid& near : solids_) {
    if (!passesWithin(from, d, near.centre, near.reach + clearance)) continue;
    Collider* c = near.collider;
    const Object& o = c->object();
    if (auto* b = dynamic_cast<BoxCollider*>(c)) {
      t = std::min(t, entersBox(from, d, o.transformPoint(b->center), o.rotation(),
                                absv3(mul(o.lossyScale(), b->size)) * 0.5f + pad));
    } else if (auto* s = dynamic_cast<SphereCollider*>(c)) {
      const Vec3 sc = absv3(o.lossyScale());
      const float r = std::fabs(s->radius) * std::max({sc.x, sc.y, sc.z}) + clearance;
      t = std::min(t, entersEllipsoid(from, d, o.transformPoint(s->center), Quat{}, {r, r, r}));
    }
    auto visit = [&](const Object& part) { t = std::min(t, entersMesh(from, d, part, clearance)); };
    forEachShownBelow(o, visit);
  }
  return t;
}

void FollowCamera::onLateFrame() {
  Object* t = target.get();
  if (!t) {
    CarController* car = firstRunningCar(engine());
    t = car ? &car->object() : nullptr;
  }
  if (!t) return;
  Object& cam = object();
  Vec3 back = flat(t->forward()).normalized();
  if (back.lengthSq() == 0) back = {0, 0, 1};
  float yaw = std::atan2(back.x, back.z) * kRadToDeg;
  // A tool or trailer behind the vehicle moves the camera back and up by its
  // length, so it stays under the vehicle in the picture and the road ahead shows.
  const float towed = towed_.of(*t);
  Vec3 wantPos = t->position() - back * (distance * kBaseLength + towed) +
                 Vec3{0, height * kBaseLength + towed * kTowedRise, 0};
  Quat wantRot = Quat::euler(pitch, yaw, 0);

  // A new target is taken at once; after that the camera eases after it.
  bool snap = smoothing <= 0 || lastTarget_.get() != t;
  lastTarget_ = Ref<Object>(t);
  float dt = static_cast<float>(engine().deltaTime());
  const Vec3 shook = shakeOffset(std::max(0.0f, dt));
  if (snap) {
    shown_ = shook;
    cam.setPositionAndRotation(scenery_.cameraPlace(engine(), *t, wantPos) + shook, wantRot);
    return;
  }
  float a = 1.0f - std::exp(-smoothing * std::max(0.0f, dt));
  Vec3 p = cam.position() - shown_;  // eased from where it stood before last frame's shake
  shown_ = shook;
  Quat q = cam.rotation();
  if (q.x * wantRot.x + q.y * wantRot.y + q.z * wantRot.z + q.w * wantRot.w < 0)
    wantRot = {-wantRot.x, -wantRot.y, -wantRot.z, -wantRot.w};
  Quat blended{q.x + (wantRot.x - q.x) * a, q.y + (wantRot.y - q.y) * a, q.z + (wantRot.z - q.z) * a,
               q.w + (wantRot.w - q.w) * a};
  // Pulled in at once when scenery comes between; from there it eases out.
  cam.setPositionAndRotation(scenery_.cameraPlace(engine(), *t, p + (wantPos - p) * a) + shook, blended.normalized());
}

namespace {
constexpr float kShakeFade = 12.0f;  // per second
constexpr float kShakeRate = 9.0f;   // cycles per second
}  // namespace

void FollowCamera::shake(float metres) {
  shakeAmount_ = std::max(shakeAmount_ * std::exp(-kShakeFade * shakeTime_), std::fabs(metres));
  shakeTime_ = 0;
}

// Side to side and up and down at a few cycles a second, fading within a
// third of a second.
Vec3 FollowCamera::shakeOffset(float dt) {
  if (shakeAmount_ <= 0) return {};
  shakeTime_ += dt;
  const float left = shakeAmount_ * std::exp(-kShakeFade * shakeTime_);
  if (left < 0.002f) {
    shakeAmount_ = 0;
    return {};
  }
  const float phase = shakeTime_ * 360.0f * kDegToRad * kShakeRate;
  return object().right() * (left * std::sin(phase)) + Vec3{0, left * 0.6f * std::cos(phase * 1.3f), 0};
}

Vec3 SceneryNear::cameraPlace(Engine& e, const Object& target, Vec3 at) {
  // Seen from the middle of the target's body, or a little above its feet.
  const auto* body = target.get<BoxCollider>();
  const Vec3 middle = body ? target.transformPoint(body->center) : target.position() + Vec3{0, 1, 0};
  if (clearAlong(e, middle, at, kCameraClearance) >= 1) return at;
  // Something stands between: the camera comes in along the line from just
  // over the vehicle's roof, so pressed against a hedge it looks over the
  // vehicle's back instead of from inside its cab.
  float top = middle.y;
  auto visit = [&top](const Object& part) {
    const MeshDesc& m = part.mesh;
    if (m.shape == MeshDesc::Shape::None || m.shape == MeshDesc::Shape::Plane) return;
    const Vec3 h = absv3(mul(part.lossyScale(), m.size)) * 0.5f;
    const Quat q = part.rotation();
    const float up = std::fabs((q * Vec3{h.x, 0, 0}).y) + std::fabs((q * Vec3{0, h.y, 0}).y) +
                     std::fabs((q * Vec3{0, 0, h.z}).y);
    top = std::max(top, part.position().y + up);
  };
  forEachShownBelow(target, visit);
  const Vec3 roof{middle.x, top + kCameraClearance, middle.z};
  const float along = clearAlong(e, roof, at, kCameraClearance);
  return roof + (at - roof) * along;
}

// --- a camera fixed to its vehicle ---

void SceneryClearance::onLateFrame() {
  Object& cam = object();
  const RigidBody* body = cam.getInParents<RigidBody>();
  if (!body || &body->object() == &cam) return;
  if (!placed_) {
    place_ = cam.localPosition();
    placed_ = true;
  }
  cam.setLocalPosition(place_);  // where the level put it; then out of the scenery
  const Vec3 want = cam.position();
  const Vec3 at = scenery_.cameraPlace(engine(), body->object(), want);
  if (at != want) cam.setPosition(at);
}

void SceneryClearance::bind() { Bind<SceneryClearance>("SceneryClearance"); }

// --- crash feedback ---

namespace {
constexpr float kKnockFullSpeed = 12.0f;  // metres per second: the full shake
constexpr double kKnockGap = 0.5;         // real seconds between two knocks
}  // namespace

void CrashFeedback::onLateFrame() {
  const Vec3 p = object().position();
  const float dt = static_cast<float>(engine().deltaTime());
  speed_ = placed_ && dt > 0 ? flat(p - last_).length() / dt : 0;
  last_ = p;
  placed_ = true;
}

void CrashFeedback::onCollisionBegin(Object& other) {
  // Scenery: untagged and standing still. A field's fences and the vehicles are the rules' business.
  if (!other.tag().empty() && other.tag() != "Untagged") return;
  if (other.getInParents<RigidBody>()) return;
  if (speed_ < minSpeed) return;
  const double now = engine().realTime();
  if (lastKnock_ >= 0 && now - lastKnock_ < kKnockGap) return;
  lastKnock_ = now;
  const float hard = std::clamp(speed_ / kKnockFullSpeed, 0.0f, 1.0f);
  if (auto* sound = object().get<AudioSource>()) sound->playOneShot(clip, 0.5f + 0.5f * hard);
  if (const TypeInfo* type = Registry::global().of<FollowCamera>())
    for (Component* c : engine().componentsOfType(type)) {
      auto* cam = static_cast<FollowCamera*>(c);
      if (cam->isActiveAndEnabled() && cam->following() == &object()) cam->shake(shake * hard);
    }
}

void CrashFeedback::bind() {
  Bind<CrashFeedback>("CrashFeedback")
      .field("clip", &CrashFeedback::clip)
      .field("minSpeed", &CrashFeedback::minSpeed)
      .field("shake", &CrashFeedback::shake);
}

void FollowCamera::bind() {
  Bind<FollowCamera>("FollowCamera")
      .field("target", &FollowCamera::target)
      .field("distance", &FollowCamera::distance)
      .field("height", &FollowCamera::height)
      .field("pitch", &FollowCamera::pitch)
      .field("smoothing", &FollowCamera::smoothing);
}

// --- driving UI ---

CarController* DrivingUI::activeCar() {
  if (CarController* c = target.get()) return c;
  return firstRunningCar(engine());
}

void DrivingUI::onFrame() {
  if (scenarioDriving) return;
  CarController* car = activeCar();
  if (!car) return;
  float steer = 0;
  switch (VehicleKit::scheme) {
    case ControlScheme::TouchButtons: steer = touchSteer; break;
    case ControlScheme::SteeringWheel: steer = wheelSteer; break;
    case ControlScheme::Tilt: steer = tilt * VehicleKit::tiltSensitivity; break;
  }
  car->input.throttle = std::clamp(touchThrottle + keyThrottle, -1.0f, 1.0f);
  car->input.steer = std::clamp(steer + keySteer, -1.0f, 1.0f);
  car->input.brake = 0;
  lastCar_ = Ref<CarController>(car);
}

void DrivingUI::onDisable() {
  // Hidden controls cannot be held: the car they drove lets go.
  if (scenarioDriving) return;
  if (CarController* car = lastCar_.get()) car->input = DrivingInput{};
  lastCar_.reset();
}

void DrivingUI::bind() {
  Bind<DrivingUI> b("DrivingUI");
  b.field("target", &DrivingUI::target);
  for (const DrivingInputSlot& in : kDrivingInputs) b.field(in.name, in.member);
  b.field("scenarioDriving", &DrivingUI::scenarioDriving);
}

// --- driving hint ---

namespace {

const std::string& schemeText(const DrivingHint& h, ControlScheme scheme) {
  switch (scheme) {
    case ControlScheme::TouchButtons: break;
    case ControlScheme::SteeringWheel: return h.wheelText;
    case ControlScheme::Tilt: return h.tiltText;
  }
  return h.touchText;
}

}  // namespace

std::string DrivingHint::textFor(ControlScheme scheme, bool keys) const {
  const std::string& base = schemeText(*this, scheme);
  if (!keys || keysText.empty()) return base;
  return base.empty() ? keysText : base + " \u00b7 " + keysText;
}

void DrivingHint::onFrame() {
  Text* t = object().get<Text>();
  if (!t) return;
  const bool keys = engine().device().keyboard;
  // Without keys the text is the scheme's own: compared, not copied.
  if (!keys || keysText.empty()) {
    const std::string& base = schemeText(*this, VehicleKit::scheme);
    if (t->text != base) t->text = base;
    return;
  }
  std::string want = textFor(VehicleKit::scheme, keys);
  if (t->text != want) t->text = std::move(want);
}

void DrivingHint::bind() {
  Bind<DrivingHint>("DrivingHint")
      .field("touchText", &DrivingHint::touchText)
      .field("wheelText", &DrivingHint::wheelText)
      .field("tiltText", &DrivingHint::tiltText)
      .field("keysText", &DrivingHint::keysText);
}

// --- autopilot ---

DrivingInput Autopilot::steer(const Object& vehicle, bool& arrived) const {
  DrivingInput in;
  Vec3 to = flat(goal - vehicle.position());
  float dist = to.length();
  arrived = dist <= reach;
  if (arrived) {
    reversing = false;
    in.brake = 1;
    return in;
  }
  Vec3 fwd = flat(vehicle.forward()).normalized();
  Vec3 right = flat(vehicle.right()).normalized();
  float ahead = dot(to, fwd), aside = dot(to, right);
  float angle = std::atan2(aside, ahead) * kRadToDeg;  // right positive

  const CarController* car = vehicle.get<CarController>();
  float s = car ? car->speed() : 0;
  float top = car ? std::max(0.5f, car->maxSpeed * car->engineTorque / 100.0f) : 5.0f;
  float rate = car ? std::max(1.0f, car->steerRate) * kDegToRad : 1.2f;
  float slow = car ? fullSteerSpeed(*car) : 3.0f;
  float radius = slow / rate;  // tightest circle, driven at or below `slow`

  // A goal inside the tightest circle on its side cannot be reached by
  // turning; one close behind is nearer backwards.
  Vec3 centre = right * (aside >= 0 ? radius : -radius);
  float fromCentre = (to - centre).length();
  bool inCircle = fromCentre < radius * 1.05f;
  bool closeBehind = std::fabs(angle) > 110 && dist < 2 * radius;
  if (!reversing && (inCircle || closeBehind)) reversing = true;
  else if (reversing && !closeBehind && fromCentre > radius * 1.3f && std::fabs(angle) < 100)
    reversing = false;

  if (reversing) {
    // Back out: straight while the goal is inside the circle, else swing
    // the tail towards it.
    float rearAngle = std::atan2(aside, -ahead) * kRadToDeg;
    in.steer = inCircle ? 0 : std::clamp(rearAngle / 25, -1.0f, 1.0f);
    in.throttle = -0.6f;
    if (s > 0.5f) in.brake = 1;
    return in;
  }
  in.steer = std::clamp(angle / 25, -1.0f, 1.0f);
  float want = std::min(top, std::max(1.5f, dist * 0.7f));
  if (std::fabs(angle) > 30) want = std::min(want, slow);
  in.throttle = car ? std::clamp(want / top, 0.0f, 1.0f) : (dist > 2 * reach ? 1.0f : 0.5f);
  if (s > want + 1) in.brake = std::clamp((s - want) / 4, 0.0f, 1.0f);
  return in;
}

}  // namespace farm

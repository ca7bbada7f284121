/*
 * Keeps an object's place in the scene tree, its transform and its components. Transform setters
 * store local values, and localChanged then stamps the change and marks the object and its
 * descendants; world values are worked out from the parent chain only when next read. Changes to
 * the shown state, the parent or a component's enabled flag are reported to the engine.
 */
#include "platform/core/object.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/physics/physics.h"

namespace farm {

namespace {
uint64_t gLocalStamps = 0;  // the last local stamp handed out (main thread only)
}  // namespace

Object::Object(Engine& e, std::string name)
    : engine_(&e), name_(std::move(name)), placeStamp_(++gLocalStamps), turnStamp_(++gLocalStamps) {}

Object::~Object() = default;

bool Object::isGone(const Component& c) { return c.destroying_; }
const TypeInfo* Object::componentType(const Component& c) { return c.type_; }
const TypeInfo* Object::registeredType(const std::type_info& t) { return Registry::global().find(std::type_index(t)); }

bool Object::activeInHierarchy() const {
  for (const Object* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void Object::setActive(bool active) {
  if (active_ == active || destroying_) return;
  // Taken before and after the change, because the object's own flag may make no difference: under
  // a hidden parent both are false and no notice is sent.
  bool wasShown = activeInHierarchy();
  active_ = active;
  engine_->noteStateChange(this);
  bool nowShown = activeInHierarchy();
  if (wasShown != nowShown && !engine_->isLoading()) engine_->notifyShownChanged(*this, nowShown);
}

void Object::destroy() { engine_->destroy(this); }

void Object::keepAcrossLoads() {
  // Only roots survive loads; a child is kept with its root.
  Object* r = root();
  r->survives_ = true;
}

bool Object::survivesLoads() const {
  const Object* o = this;
  while (o->parent_) o = o->parent_;
  return o->survives_;
}

Object* Object::root() {
  Object* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

Object* Object::findChild(std::string_view name) const {
  for (Object* c : children_)
    if (c->name_ == name && !c->destroying_) return c;
  return nullptr;
}

// Goes down one name at a time: "Door/Handle" finds the child Door, then Handle below it. An empty
// path gives the object itself, and a missing name ends the walk with null.
Object* Object::findPath(std::string_view path) const {
  const Object* o = this;
  while (!path.empty() && o) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    o = o->findChild(part);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Object*>(o);
}

std::string Object::path() const {
  std::string p = name_;
  for (const Object* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

void Object::setParent(Object* parent, bool keepWorld) {
  if (parent == parent_) return;
  // Walking up from the new parent also catches an object being made its own parent. A null parent
  // skips the loop and makes the object a root.
  for (Object* p = parent; p; p = p->parent_)
    if (p == this) {
      engine_->log().error("Object.setParent: '" + path() + "' cannot become a child of its own descendant");
      return;
    }
  bool wasShown = activeInHierarchy();
  // Read while the old parent is still set, since the world values derive from it.
  Vec3 wp = position();
  Quat wr = rotation();
  auto& siblings = parent_ ? parent_->children_ : engine_->roots_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = parent;
  engine_->noteStateChange(this);
  (parent_ ? parent_->children_ : engine_->roots_).push_back(this);
  // The flag counts only on a root, so a child follows its new root's flag; detaching it later
  // does not bring its own back.
  if (parent_) survives_ = false;
  engine_->physics().parentChanged(*this);
  if (keepWorld) setPositionAndRotation(wp, wr);
  else localChanged(true, true);
  bool nowShown = activeInHierarchy();
  if (wasShown != nowShown && !engine_->isLoading()) engine_->notifyShownChanged(*this, nowShown);
}

void Object::markDirty() {
  if (dirty_) return;
  dirty_ = true;
  if (colliderCount_ > 0 && !queuedMove_) {
    queuedMove_ = true;
    engine_->noteColliderMoved(*this);
  }
  for (Object* c : children_) c->markDirty();
}

// The counter only grows, so the largest stamp marks the latest change: own stamps 5 and 6 under a
// parent stamped 9 give 9. A new parent also brings a fresh place stamp, so leaving a recently
// moved parent cannot lower the result.
uint64_t Object::transformVersion() const {
  uint64_t v = 0;
  for (const Object* o = this; o; o = o->parent_) v = std::max({v, o->placeStamp_, o->turnStamp_});
  return v;
}

void Object::localChanged(bool place, bool turn) {
  if (place) placeStamp_ = ++gLocalStamps;
  if (turn) turnStamp_ = ++gLocalStamps;
  markDirty();
}

void Object::refreshWorld() const {
  if (parent_) {
    // The parent comes first, so that this object is not marked clean while built on stale values.
    // markDirty relies on that when it stops at a marked object.
    parent_->updateWorld();
    worldRot_ = (parent_->worldRot_ * localRot_).normalized();
    worldScale_ = mul(parent_->worldScale_, localScale_);
    // Scale, then turn, then shift: local x 1 under an unrotated parent at x 10 with scale 2 gives
    // 12. setPosition undoes these steps in reverse, (12 - 10) / 2 = 1.
    worldPos_ = parent_->worldPos_ + parent_->worldRot_ * mul(parent_->worldScale_, localPos_);
  } else {
    worldPos_ = localPos_;
    worldRot_ = localRot_;
    worldScale_ = localScale_;
  }
  dirty_ = false;
}

void Object::setLocalPosition(Vec3 p) { localPos_ = p; localChanged(true, false); }
// Kept at unit length because Quat::inverse only negates x, y and z, which inverts unit
// quaternions alone.
void Object::setLocalRotation(Quat q) { localRot_ = q.normalized(); localChanged(false, true); }
void Object::setLocalScale(Vec3 s) { localScale_ = s; localChanged(true, false); }

// An axis with a scale near zero gives 0 instead of an infinite or undefined value.
static Vec3 safeDiv(Vec3 a, Vec3 s) {
  auto d = [](float x, float y) { return std::abs(y) > 1e-8f ? x / y : 0.0f; };
  return {d(a.x, s.x), d(a.y, s.y), d(a.z, s.z)};
}

void Object::setPosition(Vec3 p) {
  if (parent_) {
    parent_->updateWorld();
    localPos_ = safeDiv(parent_->worldRot_.inverse() * (p - parent_->worldPos_), parent_->worldScale_);
  } else {
    localPos_ = p;
  }
  localChanged(true, false);
}

void Object::setRotation(Quat q) {
  q = q.normalized();
  if (parent_) localRot_ = (parent_->rotation().inverse() * q).normalized();
  else localRot_ = q;
  localChanged(false, true);
}

void Object::setPositionAndRotation(Vec3 p, Quat q) {
  q = q.normalized();
  if (parent_) {
    parent_->updateWorld();
    localPos_ = safeDiv(parent_->worldRot_.inverse() * (p - parent_->worldPos_), parent_->worldScale_);
    localRot_ = (parent_->worldRot_.inverse() * q).normalized();
  } else {
    localPos_ = p;
    localRot_ = q;
  }
  localChanged(true, true);
}

void Object::rotate(Vec3 eulerDeg, bool self) {
  Quat r = Quat::euler(eulerDeg);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (self) setLocalRotation(localRot_ * r);
  else setRotation(r * rotation());
}

void Object::rotateAround(Vec3 point, Vec3 axis, float degrees) {
  Quat r = Quat::angleAxis(degrees, axis);
  Vec3 p = point + r * (position() - point);
  setPositionAndRotation(p, r * rotation());
}

void Object::translate(Vec3 delta, bool self) {
  setPosition(position() + (self ? rotation() * delta : delta));
}

void Object::lookAt(Vec3 worldPoint, Vec3 up) {
  Vec3 d = worldPoint - position();
  // A point at the object's own position gives no direction, so the rotation stays.
  if (d.lengthSq() < 1e-12f) return;
  setRotation(Quat::lookRotation(d, up));
}

Vec3 Object::transformPoint(Vec3 local) const {
  updateWorld();
  return worldPos_ + worldRot_ * mul(worldScale_, local);
}

Vec3 Object::inverseTransformPoint(Vec3 world) const {
  updateWorld();
  return safeDiv(worldRot_.inverse() * (world - worldPos_), worldScale_);
}

Component& Object::addComponent(std::unique_ptr<Component> c) {
  Component& ref = *c;
  c->owner_ = this;
  // Looked up by the object's actual class, not the static Component type, unless a type was
  // already set.
  if (!c->type_) {
    auto& raw = *c;
    c->type_ = Registry::global().find(std::type_index(typeid(raw)));
  }
  components_.push_back(std::move(c));
  engine_->indexComponent(ref);
  // Runs once the component has its owner and is in the list, so the hook can use both.
  ref.attached();
  engine_->notifyComponentAdded(ref);
  return ref;
}

Component* Object::componentOfType(const TypeInfo* type) const {
  for (auto& c : components_)
    if (c->type_ == type && !c->destroying_) return c.get();
  return nullptr;
}

// Setting the same value calls no hook. A component not yet added has no owner to report.
void Component::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (owner_) owner_->engine_->noteStateChange(owner_);
  onEnabledChanged();
}

void Component::destroy() { engine().destroy(this); }

const std::string& Component::typeName() const {
  static const std::string unknown = "Component";
  return type_ ? type_->name : unknown;
}

}  // namespace farm

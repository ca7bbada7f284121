// The physics world: colliders and bodies joining and leaving it, a step's
// first part (bodies move, new or moved colliders are filed), and the
// components. Filing is in grid.cpp, the contact search in contacts.cpp, the
// push-out and the events in response.cpp.
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>

#include "platform/core/assert.h"
#include "platform/core/engine.h"
#include "platform/physics/world.h"

namespace farm {

using namespace physics_detail;

// ---------------------------------------------------------------- joining and leaving

PhysicsWorld::PhysicsWorld(Engine& e) : impl_(std::make_unique<Impl>()), engine_(e) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::colliderAdded(Collider& c) {
  Impl& m = *impl_;
  uint32_t id;
  if (!m.freeIds.empty()) {
    id = m.freeIds.back();
    m.freeIds.pop_back();
  } else {
    id = static_cast<uint32_t>(m.slots.size());
    m.slots.emplace_back();
  }
  Impl::Slot& s = m.slots[id];
  s = Impl::Slot{};
  s.col = &c;
  if (const TypeInfo* t = c.type(); t && std::find(m.colliderTypes.begin(), m.colliderTypes.end(), t) == m.colliderTypes.end())
    m.colliderTypes.push_back(t);
  s.sphere = dynamic_cast<SphereCollider*>(&c) != nullptr;
  s.kind = Impl::Kind::Pending;
  c.id_ = id;
  addPending(m, id);
  ++c.object().colliderCount_;
}

void PhysicsWorld::colliderRemoved(Collider& c) {
  Impl& m = *impl_;
  uint32_t id = c.id_;
  if (!id) return;
  unbin(m, id);
  dropContacts(m, id);
  m.slots[id] = Impl::Slot{};
  m.freeIds.push_back(id);
  c.id_ = 0;
  // An object being destroyed is on its way out: leave its fields alone.
  Object& o = c.object();
  if (!o.isDestroying() && o.colliderCount_ > 0) --o.colliderCount_;
}

void PhysicsWorld::bodyAdded(RigidBody& b) {
  FARM_ASSERT(std::find(impl_->bodies.begin(), impl_->bodies.end(), &b) == impl_->bodies.end(),
              "a rigid body registered with the physics world twice");
  impl_->bodies.push_back(&b);
  if (!b.object().isDestroying()) markSubtreePending(*impl_, b.object());
}

void PhysicsWorld::bodyRemoved(RigidBody& b) {
  Impl& m = *impl_;
  [[maybe_unused]] const size_t removed = std::erase(m.bodies, &b);
  FARM_ASSERT(removed == 1, "a rigid body removed that the physics world did not hold");
  // Its colliders become static or join a parent's body at the next step.
  for (size_t i = m.bodyCols.size(); i-- > 0;) {
    uint32_t id = m.bodyCols[i];
    if (m.slots[id].body != &b) continue;
    unbin(m, id);
    dropContacts(m, id);
    addPending(m, id);
  }
}

void PhysicsWorld::parentChanged(Object& o) { markSubtreePending(*impl_, o); }

void PhysicsWorld::objectHidden(Object& o) {
  for (auto& c : o.components())
    if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->id()) dropContacts(*impl_, col->id());
}

void PhysicsWorld::colliderEnabledChanged(Collider& c) {
  if (!c.id()) return;
  if (c.enabled()) addPending(*impl_, c.id());
  else dropContacts(*impl_, c.id());
}

// ---------------------------------------------------------------- step

void PhysicsWorld::step(double dtSeconds) {
  beginStep(dtSeconds);
  findContacts();
  endStep();
}

void PhysicsWorld::beginStep(double dtSeconds) {
  Impl& m = *impl_;
  const float dt = static_cast<float>(dtSeconds);
  stats_ = {};

  if (!(cellSize > 0) || !std::isfinite(cellSize)) {
    engine_.log().error("PhysicsWorld: cellSize must be a positive number of world units; using 4");
    cellSize = 4.0f;
  }
  if (cellSize != m.binnedCell) {
    m.binnedCell = cellSize;
    m.smallReach = 0;
    for (uint32_t id = 1; id < m.slots.size(); ++id)
      if (m.slots[id].kind == Impl::Kind::Static || m.slots[id].kind == Impl::Kind::Oversized) {
        unbin(m, id);
        addPending(m, id);
      }
  }

  // 1. Bodies move by their velocity; forces are spent either way.
  for (RigidBody* b : m.bodies) {
    Vec3 f = b->force_;
    b->force_ = {};
    if (b->isKinematic || !b->isActiveAndEnabled()) continue;
    float mass = b->mass > 0 ? b->mass : 1.0f;
    b->velocity += f * (dt / mass);
    if (b->useGravity) b->velocity.y -= kGravity * dt;
    b->velocity *= 1.0f / (1.0f + std::max(0.0f, b->drag) * dt);
    Object& o = b->object();
    if (b->velocity != Vec3{}) {
      Vec3 p = o.position() + b->velocity * dt;
      if (b->useGravity && p.y < groundHeight) {  // landed: it rests there
        p.y = groundHeight;
        b->velocity.y = std::max(0.0f, b->velocity.y);
      }
      o.setPosition(p);
    }
    if (float w = b->angularVelocity.length(); w > 0)
      o.setRotation(Quat::angleAxis(w * dt, b->angularVelocity) * o.rotation());
  }

  // 2. New colliders, moved objects (teleports, re-parenting, animated statics).
  for (size_t i = 0; i < m.pending.size(); ++i) {
    uint32_t id = m.pending[i];
    if (!m.slots[id].inPending) continue;
    m.slots[id].inPending = false;
    classify(m, id, cellSize);
  }
  m.pending.clear();
  auto& moved = engine_.movedColliders();
  // A static is filed anew, which works out its object's world place (so a
  // move above it marks and queues it again). A body's collider is measured
  // every step anyway; moving never changes which body it goes with (a new
  // parent or body marks it pending instead).
  for (Object* o : moved) {
    o->queuedMove_ = false;
    for (auto& c : o->components())
      if (Collider* col = asCollider(m, *c); col && col->id() && m.slots[col->id()].kind != Impl::Kind::Body)
        classify(m, col->id(), cellSize);
  }
  moved.clear();

}

uint64_t PhysicsWorld::staticsFiled() const { return impl_->filings; }

// ---------------------------------------------------------------- components

Collider::~Collider() {
  if (id_) engine().physics().colliderRemoved(*this);
}
void Collider::attached() { engine().physics().colliderAdded(*this); }
void Collider::onEnabledChanged() {
  if (id_) engine().physics().colliderEnabledChanged(*this);
}
RigidBody* Collider::body() const { return object().getInParents<RigidBody>(); }
Object& Collider::reportingObject() const {
  RigidBody* b = body();
  return b ? b->object() : object();
}
Aabb BoxCollider::worldBounds() const { return boxShape(object(), center, size).bounds; }
Aabb SphereCollider::worldBounds() const { return sphereShape(object(), center, radius).bounds; }

void BoxCollider::bind() {
  Bind<BoxCollider>("BoxCollider")
      .field("center", static_cast<Vec3 BoxCollider::*>(&Collider::center))
      .field("isTrigger", static_cast<bool BoxCollider::*>(&Collider::isTrigger))
      .field("size", &BoxCollider::size);
}
void SphereCollider::bind() {
  Bind<SphereCollider>("SphereCollider")
      .field("center", static_cast<Vec3 SphereCollider::*>(&Collider::center))
      .field("isTrigger", static_cast<bool SphereCollider::*>(&Collider::isTrigger))
      .field("radius", &SphereCollider::radius);
}

RigidBody::~RigidBody() {
  if (registered_) engine().physics().bodyRemoved(*this);
}
void RigidBody::attached() {
  registered_ = true;
  engine().physics().bodyAdded(*this);
}
void RigidBody::bind() {
  Bind<RigidBody>("RigidBody")
      .field("velocity", &RigidBody::velocity)
      .field("angularVelocity", &RigidBody::angularVelocity)
      .field("drag", &RigidBody::drag)
      .field("isKinematic", &RigidBody::isKinematic)
      .field("useGravity", &RigidBody::useGravity)
      .field("mass", &RigidBody::mass);
}

}  // namespace farm

// Placeholder until the physics step lands: bodies integrate, no contacts.
#include "platform/physics/physics.h"

#include "platform/core/engine.h"

namespace farm {

struct PhysicsWorld::Impl {
  std::vector<RigidBody*> bodies;
};

Collider::~Collider() { engine().physics().colliderRemoved(*this); }
void Collider::attached() { engine().physics().colliderAdded(*this); }
void Collider::onEnabledChanged() {}
RigidBody* Collider::body() const { return object().getInParents<RigidBody>(); }
Object& Collider::reportingObject() const {
  RigidBody* b = body();
  return b ? b->object() : object();
}
Aabb BoxCollider::worldBounds() const {
  Vec3 p = object().transformPoint(center);
  Vec3 h = mul(size, object().lossyScale()) * 0.5f;
  return {p - h, p + h};
}
Aabb SphereCollider::worldBounds() const {
  Vec3 p = object().transformPoint(center);
  return {p - Vec3{radius, radius, radius}, p + Vec3{radius, radius, radius}};
}
RigidBody::~RigidBody() { engine().physics().bodyRemoved(*this); }
void RigidBody::attached() { engine().physics().bodyAdded(*this); }

PhysicsWorld::PhysicsWorld(Engine& e) : impl_(std::make_unique<Impl>()), engine_(e) {}
PhysicsWorld::~PhysicsWorld() = default;
void PhysicsWorld::step(double dt) {
  for (RigidBody* b : impl_->bodies) {
    if (b->isKinematic || !b->object().activeInHierarchy()) continue;
    b->object().setPosition(b->object().position() + b->velocity * static_cast<float>(dt));
    b->velocity *= 1.0f / (1.0f + b->drag * static_cast<float>(dt));
  }
}
void PhysicsWorld::colliderAdded(Collider&) {}
void PhysicsWorld::colliderRemoved(Collider&) {}
void PhysicsWorld::bodyAdded(RigidBody& b) { impl_->bodies.push_back(&b); }
void PhysicsWorld::bodyRemoved(RigidBody& b) {
  std::erase(impl_->bodies, &b);
}

}  // namespace farm

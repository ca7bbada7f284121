// Colliders, trigger volumes, rigid bodies and the physics step.
//
// Contacts are found during the step and buffered; trigger enter and leave
// and collision begin events are dispatched after it, to the behaviours of the
// collider's object and of its body's object. Hiding an object or disabling a
// collider ends its contacts without a leave event. Static colliders (without
// a body) sit in a spatial grid, so a step costs what the moving bodies touch.
//
// Step order: integrate bodies; re-bin static colliders whose objects moved;
// find contacts (each body collider against the grid, the oversized statics
// and the other bodies); push bodies out of solids; dispatch leave, enter and
// collision begin events.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class RigidBody;
class PhysicsWorld;

struct Aabb {
  Vec3 min, max;
  bool overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
           min.z <= o.max.z && max.z >= o.min.z;
  }
};

// Shape fields (center, size, radius) of a static collider are read when it is
// binned: at the first step after it is added, and again whenever its object
// moves or the collider is enabled.
class Collider : public Component {
 public:
  ~Collider() override;
  Vec3 center{};          // local offset of the volume (default 0,0,0)
  bool isTrigger = false; // trigger volumes report enter and leave; solids push bodies out
  // The rigid body this collider moves with: on its object or a parent.
  RigidBody* body() const;
  // The object events name as "other": the body's object, else the collider's.
  Object& reportingObject() const;
  virtual Aabb worldBounds() const = 0;
  uint32_t id() const { return id_; }

 protected:
  void attached() override;
  void onEnabledChanged() override;

 private:
  friend class PhysicsWorld;
  uint32_t id_ = 0;
};

// An oriented box of `size` (local units, scaled by the object) around center.
class BoxCollider final : public Collider {
 public:
  Vec3 size{1, 1, 1};  // local units (default 1,1,1)
  Aabb worldBounds() const override;
  static void bind();
};

class SphereCollider final : public Collider {
 public:
  float radius = 0.5f;  // local units, scaled by the largest axis of the object
  Aabb worldBounds() const override;
  static void bind();
};

class RigidBody final : public Component {
 public:
  ~RigidBody() override;
  Vec3 velocity{};        // world units per second
  Vec3 angularVelocity{}; // degrees per second about world axes
  float drag = 0.0f;      // velocity scaled by 1/(1+drag*dt) each step
  bool isKinematic = false;  // moved by code only; velocity not integrated
  // Falls at kGravity and rests on the ground (PhysicsWorld::groundHeight):
  // a walker (an animal) that nothing else holds up stays on the ground.
  bool useGravity = false;
  float mass = 1.0f;      // for forces; at or below 0 counts as 1
  // Forces accumulate until the next step (world units, mass-scaled).
  void addForce(Vec3 f) { force_ += f; }
  static void bind();

 protected:
  void attached() override;

 private:
  friend class PhysicsWorld;
  Vec3 force_{};
  bool registered_ = false;  // attached to an object and known to the world
};

class PhysicsWorld {
 public:
  static constexpr float kGravity = 9.81f;  // world units per second squared, downwards
  // The levels' ground plane: a body that uses gravity stops falling with its
  // object's position (a walker's feet) on it.
  float groundHeight = 0.0f;
  explicit PhysicsWorld(Engine& e);
  ~PhysicsWorld();
  // Integrates bodies, finds contacts, pushes bodies out of solids, then
  // dispatches the events.
  void step(double dt);
  // A step's three parts, always called in this order (step() does): bodies
  // move and new or moved colliders are filed; this step's contacts are found
  // (the broadphase and the exact tests); solids push back and the events are
  // told. Apart so that a benchmark can time the contact search alone.
  void beginStep(double dt);
  void findContacts();
  void endStep();
  // Every pair tested with no broadphase (a benchmark baseline; default false).
  bool bruteForce = false;
  // Grid cell edge in world units (default 4).
  float cellSize = 4.0f;
  struct Stats {
    size_t pairsTested = 0;  // bounds tests (a static filed in two cells of a query is tested in both)
    size_t contacts = 0;
  };
  const Stats& stats() const { return stats_; }
  // Appends the solid statics (shown and enabled, no trigger volumes) whose
  // bounds meet `box`, each once, as filed by the last step: what a follow
  // camera keeps out of. Searched through the grid as a body's contacts are.
  void solidStaticsIn(const Aabb& box, std::vector<Collider*>& out);
  // Grows whenever a static collider is filed or taken out of the grid (made,
  // moved, destroyed, its body gone): a search's answer holds until it does.
  uint64_t staticsFiled() const;
  void colliderAdded(Collider& c);
  void colliderRemoved(Collider& c);
  void bodyAdded(RigidBody& b);
  void bodyRemoved(RigidBody& b);
  // The engine calls this when an object gets a new parent: the colliders
  // at and below it may now move with another body, or with none.
  void parentChanged(Object& o);
  // The engine calls this as an object with colliders stops being shown in
  // the hierarchy: its contacts end at once, without leave events.
  void objectHidden(Object& o);
  // A collider's enabled flag changed: disabling ends its contacts at once,
  // without leave events; enabling re-reads its shape.
  void colliderEnabledChanged(Collider& c);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Engine& engine_;
  Stats stats_;
};

}  // namespace farm

// Tells the behaviours about this step's contacts: solids push bodies out,
// then leave, enter and collision begin events, compared with the last step.
#include <iterator>

#include "platform/core/engine.h"
#include "platform/physics/world.h"

namespace farm {

using namespace physics_detail;

namespace {

// ---------------------------------------------------------------- events

// Tells the behaviours of one side (its collider's object, then its body's
// object) about `other`. Only behaviours still shown and enabled hear it; an
// `other` destroyed meanwhile is told to nobody.
void deliver(Engine& engine, Impl& m, Impl::EventKind kind, const Impl::Side& side,
             const Ref<Object>& other) {
  m.receivers.clear();
  auto collect = [&m](Object* o) {
    if (!o) return;
    for (auto& c : o->components())
      if (auto* b = asBehaviour(c.get()); b && !b->isDestroying()) m.receivers.emplace_back(b);
  };
  collect(side.obj.get());
  if (side.body.get() != side.obj.get()) collect(side.body.get());
  static const char* const kOps[] = {"onTriggerEnter", "onTriggerLeave", "onCollisionBegin"};
  const char* op = kOps[static_cast<int>(kind)];
  for (size_t i = 0; i < m.receivers.size(); ++i) {
    Behaviour* b = m.receivers[i].get();
    Object* o = other.get();
    if (!o) return;
    if (!b || !b->isActiveAndEnabled()) continue;
    engine.guard(b->className(), op, [&] {
      switch (kind) {
        case Impl::EventKind::Enter: b->onTriggerEnter(*o); break;
        case Impl::EventKind::Leave: b->onTriggerLeave(*o); break;
        case Impl::EventKind::CollisionBegin: b->onCollisionBegin(*o); break;
      }
    });
  }
}

}  // namespace

void PhysicsWorld::endStep() {
  Impl& m = *impl_;
  // 4. Solids push bodies out and lose the velocity into the obstacle.
  for (const Impl::Contact& c : m.found) {
    if (c.trigger) continue;
    Impl::Slot& a = m.slots[c.a];
    Impl::Slot& b = m.slots[c.b];
    RigidBody* ba = a.body;
    RigidBody* bb = b.kind == Impl::Kind::Body ? b.body : nullptr;
    auto movable = [](RigidBody* r) { return r && !r->isKinematic && r->isActiveAndEnabled(); };
    bool ma = movable(ba), mb = movable(bb);
    if (!ma && !mb) continue;
    // Earlier pushes may have moved either side: measure again.
    a.shape = shapeOf(*a.col, a.sphere);
    if (bb) b.shape = shapeOf(*b.col, b.sphere);
    float depth;
    Vec3 n;
    if (!collide(a.shape, b.shape, 0.0f, depth, n) || depth <= 0) continue;
    float shareA = ma && mb ? 0.5f : (ma ? 1.0f : 0.0f);
    auto push = [](RigidBody& r, Vec3 by, Vec3 out) {
      Object& o = r.object();
      o.setPosition(o.position() + by);
      float into = dot(r.velocity, out);
      if (into < 0) r.velocity -= out * into;
    };
    if (ma) push(*ba, n * (depth * shareA), n);
    if (mb) push(*bb, n * (-depth * (1.0f - shareA)), -n);
  }

  // 5. Compare with the last step: leaves first, then enters and collision begins.
  m.events.clear();
  m.enters.clear();
  auto sideOf = [&m](uint32_t id) {
    Impl::Slot& sl = m.slots[id];
    Impl::Side side{Ref<Object>(&sl.col->object()), {}};
    if (sl.kind == Impl::Kind::Body) side.body = Ref<Object>(&sl.body->object());
    return side;
  };
  auto eventOf = [&sideOf](Impl::EventKind kind, const Impl::Contact& c) {
    return Impl::Event{kind, sideOf(c.a), sideOf(c.b)};
  };
  auto stillThere = [&m](uint32_t id) {
    Impl::Slot& s = m.slots[id];
    return s.kind == Impl::Kind::Body ? s.active : s.col->isActiveAndEnabled();
  };
  size_t i = 0, j = 0;
  while (i < m.contacts.size() || j < m.found.size()) {
    if (j == m.found.size() || (i < m.contacts.size() && m.contacts[i].key < m.found[j].key)) {
      const Impl::Contact& old = m.contacts[i++];
      // Ended by moving apart; a hidden or disabled side ends without a word.
      if (old.trigger && stillThere(old.a) && stillThere(old.b))
        m.events.push_back(eventOf(Impl::EventKind::Leave, old));
    } else if (i == m.contacts.size() || m.found[j].key < m.contacts[i].key) {
      const Impl::Contact& nu = m.found[j++];
      m.enters.push_back(eventOf(nu.trigger ? Impl::EventKind::Enter : Impl::EventKind::CollisionBegin, nu));
    } else {
      ++i;
      ++j;
    }
  }
  m.contacts.swap(m.found);
  stats_.contacts = m.contacts.size();
  m.events.insert(m.events.end(), std::make_move_iterator(m.enters.begin()), std::make_move_iterator(m.enters.end()));

  // 6. Events, after the step. Hooks may hide, move or destroy anything, so
  // every object is checked again before it is used.
  for (size_t k = 0; k < m.events.size(); ++k) {
    const Impl::Event& e = m.events[k];
    deliver(engine_, m, e.kind, e.a, e.b.reported());
    deliver(engine_, m, e.kind, e.b, e.a.reported());
  }
  m.events.clear();
}

}  // namespace farm

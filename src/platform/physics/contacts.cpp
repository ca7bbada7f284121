// The contact search of a step: each moving body's colliders against the
// statics near them in the grid, the oversized statics and the other bodies,
// first by bounds and then by the exact overlap tests.
#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/world.h"

namespace farm {
namespace physics_detail {

namespace {

// ---------------------------------------------------------------- overlap tests
// Each test gives the depth of the overlap (negative: the gap) and the unit
// direction n that moves `a` out of `b`. They report a contact when the depth
// is at least -margin.

bool sphereSphere(const Shape& a, const Shape& b, float margin, float& depth, Vec3& n) {
  Vec3 d = a.c - b.c;
  float dist = d.length();
  depth = a.r + b.r - dist;
  if (depth < -margin) return false;
  n = dist > 1e-6f ? d / dist : Vec3{0, 1, 0};
  return true;
}

bool sphereBox(const Shape& s, const Shape& b, float margin, float& depth, Vec3& n) {
  Vec3 d = s.c - b.c;
  float local[3], hx[3] = {b.h.x, b.h.y, b.h.z};
  Vec3 closest = b.c;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    local[i] = dot(d, b.axis[i]);
    float cl = std::clamp(local[i], -hx[i], hx[i]);
    if (cl != local[i]) inside = false;
    closest += b.axis[i] * cl;
  }
  if (!inside) {
    Vec3 out = s.c - closest;
    float dist = out.length();
    depth = s.r - dist;
    if (depth < -margin) return false;
    n = dist > 1e-6f ? out / dist : b.axis[1];
    return true;
  }
  // Centre inside the box: leave through the nearest face.
  int best = 0;
  float bestGap = hx[0] - std::fabs(local[0]);
  for (int i = 1; i < 3; ++i) {
    float gap = hx[i] - std::fabs(local[i]);
    if (gap < bestGap) { bestGap = gap; best = i; }
  }
  depth = s.r + bestGap;
  n = local[best] >= 0 ? b.axis[best] : -b.axis[best];
  return true;
}

// Separating axes: the 3 face normals of each box and the 9 edge crosses.
bool boxBox(const Shape& a, const Shape& b, float margin, float& depth, Vec3& n) {
  Vec3 t = a.c - b.c;
  float best = std::numeric_limits<float>::max();
  Vec3 bestN{0, 1, 0};
  auto axisTest = [&](Vec3 l, bool edge) {
    float len2 = l.lengthSq();
    if (len2 < 1e-8f) return true;  // parallel edges: covered by the face axes
    l = l / std::sqrt(len2);
    float ra = std::fabs(dot(a.axis[0], l)) * a.h.x + std::fabs(dot(a.axis[1], l)) * a.h.y +
               std::fabs(dot(a.axis[2], l)) * a.h.z;
    float rb = std::fabs(dot(b.axis[0], l)) * b.h.x + std::fabs(dot(b.axis[1], l)) * b.h.y +
               std::fabs(dot(b.axis[2], l)) * b.h.z;
    float d = dot(t, l);
    float overlap = ra + rb - std::fabs(d);
    if (overlap < -margin) return false;
    // Prefer a face normal when an edge axis is barely better: pushes stay axis-aligned.
    if (overlap < best - (edge ? 1e-4f : 0.0f)) {
      best = overlap;
      bestN = d >= 0 ? l : -l;
    }
    return true;
  };
  for (int i = 0; i < 3; ++i)
    if (!axisTest(a.axis[i], false) || !axisTest(b.axis[i], false)) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (!axisTest(cross(a.axis[i], b.axis[j]), true)) return false;
  depth = best;
  n = bestN;
  return true;
}

// Whether two boxes touch, on the same separating axes as boxBox, for trigger
// volumes that need no depth or direction. The projections are measured in
// a's frame and left unnormalised: the sign of ra + rb - |d| does not depend
// on the axis length, so no square roots (a field's patches are all tested).
// a's face axes against a box b along the world axes.
bool facesClear(const Shape& a, Vec3 bc, Vec3 bh) {
  const Vec3 t = a.c - bc;
  const float ha[3] = {a.h.x, a.h.y, a.h.z};
  for (int i = 0; i < 3; ++i) {
    const Vec3 l = a.axis[i];
    if (std::fabs(dot(t, l)) > ha[i] + bh.x * std::fabs(l.x) + bh.y * std::fabs(l.y) + bh.z * std::fabs(l.z))
      return false;
  }
  return true;
}

// bBounds are b's bounds, taken from where the caller has them at hand (a
// grid cell's copy): the cheap cases then read nothing of b beyond its
// centre, half extents and flags.
bool boxesTouch(const Shape& a, const Shape& b, const Aabb& bBounds) {
  if (a.aligned && b.aligned) return a.bounds.overlaps(bBounds);
  // One box along the world axes, the other turned about one of them only (a
  // car turned about the vertical over a field's patches): the first box's
  // faces are the bounds test, and every edge cross is a face axis or
  // parallel to the shared one.
  if (b.aligned && a.worldAxis) return a.bounds.overlaps(bBounds) && facesClear(a, b.c, b.h);
  if (a.aligned && b.worldAxis) return a.bounds.overlaps(bBounds) && facesClear(b, a.c, a.h);
  const Vec3 t = a.c - b.c;
  const float ha[3] = {a.h.x, a.h.y, a.h.z}, hb[3] = {b.h.x, b.h.y, b.h.z};
  float r[3][3], ar[3][3], ta[3];
  for (int i = 0; i < 3; ++i) {
    ta[i] = dot(t, a.axis[i]);
    for (int j = 0; j < 3; ++j) {
      r[i][j] = dot(a.axis[i], b.axis[j]);
      ar[i][j] = std::fabs(r[i][j]);
    }
  }
  for (int i = 0; i < 3; ++i)
    if (std::fabs(ta[i]) > ha[i] + hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2]) return false;
  // Boxes turned alike (a field's patches, a car driving along them): b's
  // faces and every edge cross are a's face axes again.
  if (ar[0][1] == 0 && ar[0][2] == 0 && ar[1][0] == 0 && ar[1][2] == 0 && ar[2][0] == 0 && ar[2][1] == 0)
    return true;
  for (int j = 0; j < 3; ++j)
    if (std::fabs(dot(t, b.axis[j])) > hb[j] + ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j]) return false;
  // Boxes sharing an axis: each edge cross is parallel to it or a face axis.
  static constexpr int kNext[3] = {1, 2, 0}, kLast[3] = {2, 0, 1};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (ar[i][j] != 0 && ar[i][kNext[j]] == 0 && ar[i][kLast[j]] == 0 && ar[kNext[i]][j] == 0 && ar[kLast[i]][j] == 0)
        return true;
  auto edge = [&](int i, int i1, int i2, int j, int j1, int j2) {
    // Parallel edges: covered by the face axes, skipped as boxBox skips them.
    if (ar[i][j] > 0.9999f && cross(a.axis[i], b.axis[j]).lengthSq() < 1e-8f) return true;
    float ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
    float rb = hb[j1] * ar[i][j2] + hb[j2] * ar[i][j1];
    return std::fabs(ta[i2] * r[i1][j] - ta[i1] * r[i2][j]) <= ra + rb;
  };
  return edge(0, 1, 2, 0, 1, 2) && edge(0, 1, 2, 1, 2, 0) && edge(0, 1, 2, 2, 0, 1) &&
         edge(1, 2, 0, 0, 1, 2) && edge(1, 2, 0, 1, 2, 0) && edge(1, 2, 0, 2, 0, 1) &&
         edge(2, 0, 1, 0, 1, 2) && edge(2, 0, 1, 1, 2, 0) && edge(2, 0, 1, 2, 0, 1);
}

}  // namespace

bool collide(const Shape& a, const Shape& b, float margin, float& depth, Vec3& n) {
  if (a.sphere && b.sphere) return sphereSphere(a, b, margin, depth, n);
  if (a.sphere) return sphereBox(a, b, margin, depth, n);
  if (b.sphere) {
    if (!sphereBox(b, a, margin, depth, n)) return false;
    n = -n;
    return true;
  }
  return boxBox(a, b, margin, depth, n);
}

}  // namespace physics_detail

using namespace physics_detail;

// ---------------------------------------------------------------- contact search

namespace {

// The statics of the grid whose bounds meet `query`, each once: visit(Filed)
// for the small ones filed in the cells it reaches and the wide ones in the
// first cell it shares with them; count(n) hears how many entries of each cell
// are looked at. False, with nothing visited, when the query spans too many
// cells: the caller then scans the statics directly.
template <class Count, class Visit>
bool forEachFiledNear(Impl& m, const Aabb& query, float cellSize, Count&& count, Visit&& visit) {
  // Small statics have their low corner within the query grown back by the widest of them.
  const CellRange r = cellsOf(query, cellSize);
  Aabb reach = query;
  reach.min.x -= m.smallReach;
  reach.min.z -= m.smallReach;
  const CellRange rs = cellsOf(reach, cellSize);
  if (rs.count() > kMaxCellsPerQuery) return false;
  for (int x = rs.x0; x <= rs.x1; ++x)
    for (int z = rs.z0; z <= rs.z1; ++z) {  // cells are columns: y is 0
      const Cell* cell = m.grid.find(cellKey(x, 0, z));
      if (!cell) continue;
      count(cell->small.size());
      for (const Filed& e : cell->small)
        if (e.bounds.overlaps(query)) visit(e);
      if (x < r.x0 || z < r.z0) continue;
      count(cell->spread.size());
      for (const Filed& e : cell->spread) {
        if (!e.bounds.overlaps(query)) continue;
        // Filed in several cells the query covers: taken in the first of them only.
        if (x != std::max(e.x0, r.x0) || z != std::max(e.z0, r.z0)) continue;
        visit(e);
      }
    }
  return true;
}

// This step's shown and enabled body colliders, measured where they are now.
void measureBodyColliders(Impl& m) {
  m.activeBodyCols.clear();
  for (uint32_t id : m.bodyCols) {
    Impl::Slot& s = m.slots[id];
    s.active = s.col->isActiveAndEnabled();
    if (!s.active) continue;
    s.shape = shapeOf(*s.col, s.sphere);
    m.activeBodyCols.push_back(id);
  }
}

// One body collider's search for the pairs it touches, into m.found.
class ContactSearch {
 public:
  ContactSearch(Impl& m, PhysicsWorld::Stats& stats, uint64_t version) : m_(m), stats_(stats), version_(version) {}

  // Every collider of the world, with no broadphase (the benchmark baseline).
  void againstEverything(uint32_t aId, const Aabb& query) {
    const Impl::Slot& a = m_.slots[aId];
    for (uint32_t j = 1; j < m_.slots.size(); ++j) {
      Impl::Slot& o = m_.slots[j];
      if (o.kind == Impl::Kind::Body && (j <= aId || o.body == a.body)) continue;
      if (o.kind == Impl::Kind::Static || o.kind == Impl::Kind::Oversized || o.kind == Impl::Kind::Body)
        test(aId, query, j);
    }
  }

  // The statics near it through the grid (all of them when the query spans
  // too many cells), then the oversized ones.
  void againstStatics(uint32_t aId, const Aabb& query, float cellSize) {
    auto counted = [this](size_t n) { stats_.pairsTested += n; };
    if (!forEachFiledNear(m_, query, cellSize, counted, [&](const Filed& e) { narrow(aId, e.id, e.bounds); })) {
      for (uint32_t j = 1; j < m_.slots.size(); ++j)
        if (m_.slots[j].kind == Impl::Kind::Static) test(aId, query, j);
    }
    for (uint32_t j : m_.oversized) test(aId, query, j);
  }

  // The other bodies' colliders, each pair once (from its lower id).
  void againstBodies(uint32_t aId, const Aabb& query) {
    const RigidBody* body = m_.slots[aId].body;
    for (uint32_t j : m_.activeBodyCols)
      if (j > aId && m_.slots[j].body != body) test(aId, query, j);
  }

 private:
  bool wasSolidContact(uint64_t key) const {
    auto it = std::lower_bound(m_.contacts.begin(), m_.contacts.end(), key,
                               [](const Impl::Contact& c, uint64_t k) { return c.key < k; });
    return it != m_.contacts.end() && it->key == key && !it->trigger;
  }

  // A static's shown-and-enabled answer holds until the engine's state
  // version moves on (a show, hide, enable or destroy anywhere).
  bool staticLive(Impl::Slot& o) const {
    if (o.liveAt != version_) {
      o.live = o.col->isActiveAndEnabled();
      o.liveAt = version_;
    }
    return o.live;
  }

  // A pair whose bounds meet: both still there, then the true volumes.
  // otherBounds: the other's bounds as the caller read them.
  void narrow(uint32_t aId, uint32_t otherId, const Aabb& otherBounds) {
    Impl::Slot& o = m_.slots[otherId];
    if (o.kind == Impl::Kind::Body ? !o.active : !staticLive(o)) return;
    Impl::Slot& a = m_.slots[aId];
    bool trigger = a.col->isTrigger || o.col->isTrigger;
    uint64_t key = pairKey(aId, otherId);
    if (trigger && !a.shape.sphere && !o.shape.sphere) {
      if (!boxesTouch(a.shape, o.shape, otherBounds)) return;
    } else {
      float margin = !trigger && wasSolidContact(key) ? kSolidSlop : 0.0f;
      float depth;
      Vec3 n;
      if (!collide(a.shape, o.shape, margin, depth, n)) return;
    }
    bool bothBodies = o.kind == Impl::Kind::Body;
    uint32_t first = bothBodies ? std::min(aId, otherId) : aId;
    m_.found.push_back({key, first, first == aId ? otherId : aId, trigger});
  }

  void test(uint32_t aId, const Aabb& query, uint32_t otherId) {
    ++stats_.pairsTested;
    const Aabb& bounds = m_.slots[otherId].shape.bounds;
    if (bounds.overlaps(query)) narrow(aId, otherId, bounds);
  }

  Impl& m_;
  PhysicsWorld::Stats& stats_;
  const uint64_t version_;
};

}  // namespace

void PhysicsWorld::findContacts() {
  Impl& m = *impl_;
  // 3. Contacts: each body collider against the statics and the other bodies.
  measureBodyColliders(m);
  m.found.clear();
  ContactSearch search(m, stats_, engine_.stateVersion());
  for (size_t i = 0; i < m.activeBodyCols.size(); ++i) {
    const uint32_t aId = m.activeBodyCols[i];
    const Aabb query = grow(m.slots[aId].shape.bounds, kSolidSlop);
    if (bruteForce) {
      search.againstEverything(aId, query);
      continue;
    }
    search.againstStatics(aId, query, cellSize);
    search.againstBodies(aId, query);
  }
  std::sort(m.found.begin(), m.found.end());
}

void PhysicsWorld::solidStaticsIn(const Aabb& box, std::vector<Collider*>& out) {
  Impl& m = *impl_;
  auto take = [&out](const Impl::Slot& s) {
    if (!s.col->isTrigger && s.col->isActiveAndEnabled()) out.push_back(s.col);
  };
  if (!forEachFiledNear(m, box, cellSize, [](size_t) {}, [&](const Filed& e) { take(m.slots[e.id]); })) {
    for (uint32_t j = 1; j < m.slots.size(); ++j)
      if (m.slots[j].kind == Impl::Kind::Static && m.slots[j].shape.bounds.overlaps(box)) take(m.slots[j]);
  }
  for (uint32_t j : m.oversized)
    if (m.slots[j].shape.bounds.overlaps(box)) take(m.slots[j]);
}

}  // namespace farm

// The physics step: world shapes of colliders, a uniform grid (on the ground
// plane) of the static colliders, contact finding for the moving bodies,
// push-out of solids and the buffered trigger and collision events.
//
// Sections: shapes | overlap tests | world state | bookkeeping | step |
//           events | components
#include "platform/physics/physics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/assert.h"

namespace farm {

namespace {

// A solid contact lives on while the gap stays under this, so a body resting
// against a wall (pushed out to exactly touching) does not begin again next frame.
constexpr float kSolidSlop = 0.01f;
// Statics spanning more cells than this (a whole field's trigger, the ground)
// are kept on a short list tested against every body instead of the grid.
constexpr long long kMaxCellsPerStatic = 64;
// A body query spanning more cells than this scans the statics directly.
constexpr long long kMaxCellsPerQuery = 4096;
constexpr int kCellLimit = 1 << 20;  // cell coordinates fit 21 bits each

// ---------------------------------------------------------------- shapes

// Centre and half extents first: with the flags they are what a body's test
// against a field's patch reads (see World::Slot).
struct Shape {
  Vec3 c{};                 // world centre
  Vec3 h{};                 // box half extents along the axes
  bool sphere = false;
  bool aligned = false;     // box axes are the world's: its bounds are the box
  bool worldAxis = false;   // one box axis lies along a world axis (turned about it only)
  float r = 0;              // sphere radius
  Vec3 axis[3]{};           // box axes, unit length
  Aabb bounds{};
};

Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

Shape boxShape(const Object& o, Vec3 center, Vec3 size) {
  Shape s;
  const Quat q = o.rotation();
  const Vec3 scale = o.lossyScale();
  // q turning the three unit axes: the columns of its rotation matrix.
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  s.axis[0] = {1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)};
  s.axis[1] = {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)};
  s.axis[2] = {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)};
  const Vec3 sc = mul(scale, center);  // the centre in world units, along the box's axes
  s.c = o.position() + s.axis[0] * sc.x + s.axis[1] * sc.y + s.axis[2] * sc.z;
  s.h = absv(mul(size, scale)) * 0.5f;
  Vec3 e;
  for (int i = 0; i < 3; ++i)
    e[i] = std::fabs(s.axis[0][i]) * s.h.x + std::fabs(s.axis[1][i]) * s.h.y +
           std::fabs(s.axis[2][i]) * s.h.z;
  s.bounds = {s.c - e, s.c + e};
  s.aligned = s.axis[0] == Vec3{1, 0, 0} && s.axis[1] == Vec3{0, 1, 0} && s.axis[2] == Vec3{0, 0, 1};
  auto alongWorld = [](Vec3 v) { return (v.x == 0) + (v.y == 0) + (v.z == 0) == 2; };
  s.worldAxis = alongWorld(s.axis[0]) || alongWorld(s.axis[1]) || alongWorld(s.axis[2]);
  return s;
}

Shape sphereShape(const Object& o, Vec3 center, float radius) {
  Shape s;
  s.sphere = true;
  Vec3 sc = absv(o.lossyScale());
  s.c = o.transformPoint(center);
  s.r = std::fabs(radius) * std::max(sc.x, std::max(sc.y, sc.z));
  Vec3 e{s.r, s.r, s.r};
  s.bounds = {s.c - e, s.c + e};
  return s;
}

Shape shapeOf(const Collider& c, bool sphere) {
  if (sphere) {
    auto& sc = static_cast<const SphereCollider&>(c);
    return sphereShape(c.object(), sc.center, sc.radius);
  }
  auto& bc = static_cast<const BoxCollider&>(c);
  return boxShape(c.object(), bc.center, bc.size);
}

Aabb grow(const Aabb& a, float m) { return {a.min - Vec3{m, m, m}, a.max + Vec3{m, m, m}}; }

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

int cellCoord(float v, float perCell) {
  float c = v * perCell;
  if (!(c > -kCellLimit)) c = -kCellLimit;
  if (!(c < kCellLimit - 1)) c = kCellLimit - 1;
  // Floor: shifted to positive, truncation is the floor (exact in double).
  return static_cast<int>(static_cast<double>(c) + 2.0 * kCellLimit) - 2 * kCellLimit;
}

uint64_t cellKey(int x, int y, int z) {
  auto part = [](int v) { return static_cast<uint64_t>(v + kCellLimit) & 0x1FFFFF; };
  return part(x) << 42 | part(y) << 21 | part(z);
}

struct CellRange {
  int x0 = 0, y0 = 0, z0 = 0, x1 = -1, y1 = -1, z1 = -1;
  long long count() const {
    return static_cast<long long>(x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1);
  }
  bool operator==(const CellRange&) const = default;
};

// Columns of the ground plane: statics lie on the ground, so cells over each
// other would only file the same patch twice (the bounds test still checks height).
CellRange cellsOf(const Aabb& b, float cell) {
  const float per = 1.0f / cell;
  return {cellCoord(b.min.x, per), 0, cellCoord(b.min.z, per), cellCoord(b.max.x, per), 0, cellCoord(b.max.z, per)};
}

uint64_t pairKey(uint32_t a, uint32_t b) {
  return a < b ? (static_cast<uint64_t>(a) << 32 | b) : (static_cast<uint64_t>(b) << 32 | a);
}

// ---------------------------------------------------------------- grid cells

// A static as filed in a grid cell: its bounds (a query passes most statics
// by without reading their slot) and its first cell (a query that meets it in
// several cells tests it in the first they share). Kept small: a query reads
// every entry of the cells it covers, and on a large field those are cold
// when a body drives onto them.
struct Filed {
  uint32_t id;
  int x0, z0;
  Aabb bounds;
};

Filed filedOf(uint32_t id, const CellRange& r, const Shape& s) { return {id, r.x0, r.z0, s.bounds}; }

// The grid's cells by key: open addressing with linear probing in a table of
// a power-of-two size, so finding a cell is a multiply and a probe or two (a
// prime-sized hash table spends a division on every lookup, four or more per
// body and step). A cell's lists sit in its bucket: a lookup reads the
// bucket and then the entries, nothing in between.
//
// A cell holds two lists. Small statics (a patch, a bush: no wider than half
// a cell) are filed once, in the cell of their low corner; a query reaches
// back by the widest of them to find every one that may touch it. Wider
// statics are filed in every cell they cover and met in the first one a
// query shares with them.
using List = std::vector<Filed>;
struct Cell {
  List small, spread;
  bool empty() const { return small.empty() && spread.empty(); }
};

class CellTable {
 public:
  Cell* find(uint64_t key) {
    if (buckets_.empty()) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      if (buckets_[i].key == kEmpty) return nullptr;
      if (buckets_[i].key == key) return &buckets_[i].cell;
    }
  }
  // The cell, made empty if it is new. Any other cell found before may move.
  Cell& operator[](uint64_t key) {
    if (Cell* c = find(key)) return *c;
    if ((used_ + 1) * 2 > buckets_.size()) grow();
    size_t i = home(key);
    while (buckets_[i].key != kEmpty) i = (i + 1) & mask_;
    buckets_[i].key = key;
    ++used_;
    return buckets_[i].cell;
  }
  void erase(uint64_t key) {
    if (buckets_.empty()) return;
    size_t i = home(key);
    while (buckets_[i].key != key) {
      if (buckets_[i].key == kEmpty) return;
      i = (i + 1) & mask_;
    }
    buckets_[i].key = kEmpty;
    buckets_[i].cell.small.clear();
    buckets_[i].cell.spread.clear();
    --used_;
    // Later keys of the same run move back into the gap when they may.
    for (size_t j = (i + 1) & mask_; buckets_[j].key != kEmpty; j = (j + 1) & mask_) {
      size_t h = home(buckets_[j].key);
      bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (stays) continue;
      std::swap(buckets_[i], buckets_[j]);  // j's emptied lists go to the gap's place
      i = j;
    }
  }

 private:
  static constexpr uint64_t kEmpty = ~0ull;  // no cell key has the top bit set
  struct Bucket {
    uint64_t key = kEmpty;
    Cell cell;
  };
  size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  void grow() {
    std::vector<Bucket> old = std::move(buckets_);
    size_t size = old.empty() ? 64 : old.size() * 2;
    buckets_.clear();
    buckets_.resize(size);
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
    for (Bucket& b : old) {
      if (b.key == kEmpty) continue;
      size_t i = home(b.key);
      while (buckets_[i].key != kEmpty) i = (i + 1) & mask_;
      buckets_[i] = std::move(b);
    }
  }
  std::vector<Bucket> buckets_;
  size_t used_ = 0, mask_ = 0;
  int shift_ = 64;
};

// ---------------------------------------------------------------- world state

struct World {
  enum class Kind : uint8_t { Free, Pending, Static, Oversized, Body };
  // What a body's test against a static reads comes first and fills one
  // cache line (the slot starts on one): on a large field the slots of the
  // patches a body drives onto are cold, one line each is all they cost.
  struct alignas(64) Slot {
    Collider* col = nullptr;
    uint64_t liveAt = 0;        // the engine's state version when live was read
    Kind kind = Kind::Free;
    bool live = false;          // statics: shown and enabled, as of liveAt
    bool sphere = false;
    bool inPending = false;
    bool active = false;        // body colliders: shown and enabled this step
    bool small = false;         // Kind::Static: filed once, in the cell of its low corner
    Shape shape;                // statics: as binned; body colliders: this step
    RigidBody* body = nullptr;  // the body it moves with (Kind::Body only)
    CellRange cells;            // Kind::Static: the grid cells holding it
  };
  struct Contact {
    uint64_t key;
    uint32_t a, b;  // a belongs to a body; for two bodies, the lower id
    bool trigger;
    bool operator<(const Contact& o) const { return key < o.key; }
  };
  enum class EventKind : uint8_t { Enter, Leave, CollisionBegin };
  // One side of an event: the collider's object and its body's object (empty
  // for a static). The other side is told about the body's, else the collider's.
  struct Side {
    Ref<Object> obj, body;
    const Ref<Object>& reported() const { return body.token() ? body : obj; }
  };
  struct Event {
    EventKind kind;
    Side a, b;
  };

  std::vector<Slot> slots{1};  // slot 0 unused: id 0 means "not registered"
  std::vector<uint32_t> freeIds;
  std::vector<uint32_t> pending;    // to classify at the next step (stale entries skipped)
  std::vector<uint32_t> bodyCols;   // colliders that move with a body
  std::vector<uint32_t> oversized;  // statics too large for the grid
  std::vector<uint32_t> activeBodyCols;  // this step's shown and enabled body colliders
  CellTable grid;
  float binnedCell = 0;
  float smallReach = 0;  // the widest small static filed since the grid was laid out
  uint64_t filings = 0;  // statics filed or taken out so far
  std::vector<RigidBody*> bodies;
  std::vector<Contact> contacts;  // of the last step, sorted by key
  std::vector<Contact> found;     // this step's, swapped into contacts
  std::vector<Event> events, enters;
  std::vector<Ref<Behaviour>> receivers;
  std::vector<const TypeInfo*> colliderTypes;  // registered types of the colliders added so far
};
using Impl = World;

// ---------------------------------------------------------------- bookkeeping

void dropContacts(Impl& m, uint32_t id) {
  std::erase_if(m.contacts, [id](const Impl::Contact& c) { return c.a == id || c.b == id; });
}

void addPending(Impl& m, uint32_t id) {
  Impl::Slot& s = m.slots[id];
  if (s.inPending || s.kind == Impl::Kind::Free) return;
  s.inPending = true;
  m.pending.push_back(id);
}

void unbin(Impl& m, uint32_t id) {
  Impl::Slot& s = m.slots[id];
  ++m.filings;
  if (s.kind == Impl::Kind::Static) {
    const CellRange& r = s.cells;
    for (int x = r.x0; x <= r.x1; ++x)
      for (int y = r.y0; y <= r.y1; ++y)
        for (int z = r.z0; z <= r.z1; ++z) {
          const uint64_t key = cellKey(x, y, z);
          Cell* cell = m.grid.find(key);
          if (!cell) continue;
          List& v = s.small ? cell->small : cell->spread;
          auto f = std::find_if(v.begin(), v.end(), [id](const Filed& e) { return e.id == id; });
          if (f != v.end()) {
            *f = v.back();
            v.pop_back();
          }
          if (cell->empty()) m.grid.erase(key);
        }
    s.cells = {};
    s.small = false;
  } else if (s.kind == Impl::Kind::Oversized) {
    std::erase(m.oversized, id);
  } else if (s.kind == Impl::Kind::Body) {
    std::erase(m.bodyCols, id);
  }
  s.body = nullptr;
  s.kind = Impl::Kind::Pending;
}

// Reads the static's shape and files it in the grid (or the oversized list).
void bin(Impl& m, uint32_t id, float cell) {
  Impl::Slot& s = m.slots[id];
  ++m.filings;
  s.shape = shapeOf(*s.col, s.sphere);
  const Aabb& b = s.shape.bounds;
  const float wide = std::max(b.max.x - b.min.x, b.max.z - b.min.z);
  const bool small = wide <= cell * 0.5f;  // false for NaN bounds too
  CellRange r = cellsOf(b, cell);
  if (small) r = {r.x0, r.y0, r.z0, r.x0, r.y0, r.z0};
  bool big = r.count() > kMaxCellsPerStatic;
  if (s.kind == Impl::Kind::Static && !big && r == s.cells && small == s.small) {  // same cells: new bounds only
    for (int x = r.x0; x <= r.x1; ++x)
      for (int y = r.y0; y <= r.y1; ++y)
        for (int z = r.z0; z <= r.z1; ++z) {
          Cell& c = m.grid[cellKey(x, y, z)];
          for (Filed& e : small ? c.small : c.spread)
            if (e.id == id) e = filedOf(id, r, s.shape);
        }
    if (small) m.smallReach = std::max(m.smallReach, wide);
    return;
  }
  if (s.kind == Impl::Kind::Oversized && big) return;
  unbin(m, id);
  if (big) {
    s.kind = Impl::Kind::Oversized;
    m.oversized.push_back(id);
    return;
  }
  s.kind = Impl::Kind::Static;
  s.cells = r;
  s.small = small;
  if (small) m.smallReach = std::max(m.smallReach, wide);
  for (int x = r.x0; x <= r.x1; ++x)
    for (int y = r.y0; y <= r.y1; ++y)
      for (int z = r.z0; z <= r.z1; ++z) {
        Cell& c = m.grid[cellKey(x, y, z)];
        (small ? c.small : c.spread).push_back(filedOf(id, r, s.shape));
      }
}

// Decides whether the collider moves with a body or is static, and files it.
// A change of role ends its contacts without events.
// The body a collider moves with (Collider::body()): every moving body's
// colliders come here every step. The body it already moves with is looked
// for up its parents by registered type, without a dynamic_cast per component
// (bodies are a final, registered class); any doubt takes the full search.
RigidBody* bodyOf(const Impl::Slot& s) {
  if (s.kind == Impl::Kind::Body && s.body && !s.body->isDestroying())
    if (const TypeInfo* t = s.body->type())
      for (const Object* o = &s.col->object(); o; o = o->parent())
        for (auto& c : o->components()) {
          if (c.get() == s.body) return s.body;
          if (c->type() == t && !c->isDestroying()) return s.col->body();  // a nearer body
        }
  return s.col->body();
}

void classify(Impl& m, uint32_t id, float cell) {
  Impl::Slot& s = m.slots[id];
  if (s.kind == Impl::Kind::Free) return;
  RigidBody* b = bodyOf(s);
  if (b) {
    if (s.kind == Impl::Kind::Body && s.body == b) return;
    unbin(m, id);
    dropContacts(m, id);
    s.kind = Impl::Kind::Body;
    s.body = b;
    m.bodyCols.push_back(id);
    return;
  }
  if (s.kind == Impl::Kind::Body) {
    unbin(m, id);
    dropContacts(m, id);
  }
  bin(m, id, cell);
}

// The component as a collider known to the world, or null. Colliders of a
// registered type are told apart by it, which spares a dynamic_cast for every
// other component of a moving object.
Collider* asCollider(const Impl& m, Component& c) {
  const TypeInfo* t = c.type();
  if (!t) return dynamic_cast<Collider*>(&c);
  for (const TypeInfo* k : m.colliderTypes)
    if (k == t) return static_cast<Collider*>(&c);
  return nullptr;
}

void markSubtreePending(Impl& m, Object& o) {
  for (auto& c : o.components())
    if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->id()) addPending(m, col->id());
  for (Object* ch : o.children()) markSubtreePending(m, *ch);
}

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

struct PhysicsWorld::Impl : World {};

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

void PhysicsWorld::findContacts() {
  Impl& m = *impl_;
  // 3. Contacts: each body collider against the statics and the other bodies.
  m.activeBodyCols.clear();
  for (uint32_t id : m.bodyCols) {
    Impl::Slot& s = m.slots[id];
    s.active = s.col->isActiveAndEnabled();
    if (!s.active) continue;
    s.shape = shapeOf(*s.col, s.sphere);
    m.activeBodyCols.push_back(id);
  }
  m.found.clear();
  auto wasSolidContact = [&m](uint64_t key) {
    auto it = std::lower_bound(m.contacts.begin(), m.contacts.end(), key,
                               [](const Impl::Contact& c, uint64_t k) { return c.key < k; });
    return it != m.contacts.end() && it->key == key && !it->trigger;
  };
  // A static's shown-and-enabled answer holds until the engine's state
  // version moves on (a show, hide, enable or destroy anywhere).
  const uint64_t version = engine_.stateVersion();
  auto staticLive = [version](Impl::Slot& o) {
    if (o.liveAt != version) {
      o.live = o.col->isActiveAndEnabled();
      o.liveAt = version;
    }
    return o.live;
  };
  // A pair whose bounds meet: both still there, then the true volumes.
  // otherBounds: the other's bounds as the caller read them.
  auto narrow = [&](uint32_t aId, uint32_t otherId, const Aabb& otherBounds) {
    Impl::Slot& o = m.slots[otherId];
    if (o.kind == Impl::Kind::Body ? !o.active : !staticLive(o)) return;
    Impl::Slot& a = m.slots[aId];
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
    m.found.push_back({key, first, first == aId ? otherId : aId, trigger});
  };
  auto test = [&](uint32_t aId, const Aabb& query, uint32_t otherId) {
    ++stats_.pairsTested;
    const Aabb& bounds = m.slots[otherId].shape.bounds;
    if (bounds.overlaps(query)) narrow(aId, otherId, bounds);
  };
  for (size_t i = 0; i < m.activeBodyCols.size(); ++i) {
    uint32_t aId = m.activeBodyCols[i];
    Impl::Slot& a = m.slots[aId];
    Aabb query = grow(a.shape.bounds, kSolidSlop);
    if (bruteForce) {
      for (uint32_t j = 1; j < m.slots.size(); ++j) {
        Impl::Slot& o = m.slots[j];
        if (o.kind == Impl::Kind::Body && (j <= aId || o.body == a.body)) continue;
        if (o.kind == Impl::Kind::Static || o.kind == Impl::Kind::Oversized || o.kind == Impl::Kind::Body)
          test(aId, query, j);
      }
      continue;
    }
    auto counted = [this](size_t n) { stats_.pairsTested += n; };
    if (!forEachFiledNear(m, query, cellSize, counted, [&](const Filed& e) { narrow(aId, e.id, e.bounds); })) {
      for (uint32_t j = 1; j < m.slots.size(); ++j)
        if (m.slots[j].kind == Impl::Kind::Static) test(aId, query, j);
    }
    for (uint32_t j : m.oversized) test(aId, query, j);
    for (uint32_t j : m.activeBodyCols)
      if (j > aId && m.slots[j].body != a.body) test(aId, query, j);
  }
  std::sort(m.found.begin(), m.found.end());
}

uint64_t PhysicsWorld::staticsFiled() const { return impl_->filings; }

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

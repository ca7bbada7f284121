// The physics world's inner state, shared by its files and by no one else:
// collider shapes, the grid of statics, the slots and the contacts.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/physics/physics.h"

namespace farm {
namespace physics_detail {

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

Shape boxShape(const Object& o, Vec3 center, Vec3 size);
Shape sphereShape(const Object& o, Vec3 center, float radius);
Shape shapeOf(const Collider& c, bool sphere);

inline Aabb grow(const Aabb& a, float m) { return {a.min - Vec3{m, m, m}, a.max + Vec3{m, m, m}}; }

// The exact test of two volumes (in the contact search): the depth of the
// overlap (negative: the gap) and the unit direction n that moves `a` out of
// `b`; a contact when the depth is at least -margin.
bool collide(const Shape& a, const Shape& b, float margin, float& depth, Vec3& n);

// ---------------------------------------------------------------- grid cells

inline int cellCoord(float v, float perCell) {
  float c = v * perCell;
  if (!(c > -kCellLimit)) c = -kCellLimit;
  if (!(c < kCellLimit - 1)) c = kCellLimit - 1;
  // Floor: shifted to positive, truncation is the floor (exact in double).
  return static_cast<int>(static_cast<double>(c) + 2.0 * kCellLimit) - 2 * kCellLimit;
}

inline uint64_t cellKey(int x, int y, int z) {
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
inline CellRange cellsOf(const Aabb& b, float cell) {
  const float per = 1.0f / cell;
  return {cellCoord(b.min.x, per), 0, cellCoord(b.min.z, per), cellCoord(b.max.x, per), 0, cellCoord(b.max.z, per)};
}

inline uint64_t pairKey(uint32_t a, uint32_t b) {
  return a < b ? (static_cast<uint64_t>(a) << 32 | b) : (static_cast<uint64_t>(b) << 32 | a);
}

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
  Cell& operator[](uint64_t key);
  void erase(uint64_t key);

 private:
  static constexpr uint64_t kEmpty = ~0ull;  // no cell key has the top bit set
  struct Bucket {
    uint64_t key = kEmpty;
    Cell cell;
  };
  size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  void grow();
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

// ---------------------------------------------------------------- filing

// Ends the collider's contacts without events.
void dropContacts(Impl& m, uint32_t id);
// Queues the collider to be classified at the next step.
void addPending(Impl& m, uint32_t id);
// Takes the collider out of the grid, the oversized list or the body list.
void unbin(Impl& m, uint32_t id);
// Decides whether the collider moves with a body or is static, and files it.
// A change of role ends its contacts without events.
void classify(Impl& m, uint32_t id, float cell);
// The component as a collider known to the world, or null. Colliders of a
// registered type are told apart by it, which spares a dynamic_cast for every
// other component of a moving object.
inline Collider* asCollider(const Impl& m, Component& c) {
  const TypeInfo* t = c.type();
  if (!t) return dynamic_cast<Collider*>(&c);
  for (const TypeInfo* k : m.colliderTypes)
    if (k == t) return static_cast<Collider*>(&c);
  return nullptr;
}

void markSubtreePending(Impl& m, Object& o);

}  // namespace physics_detail

struct PhysicsWorld::Impl : physics_detail::World {};

}  // namespace farm

// Filing the statics into the grid: the cell table, and each collider's
// role (moving with a body, in the grid, or on the oversized list).
#include <algorithm>
#include <bit>

#include "platform/physics/world.h"

namespace farm {
namespace physics_detail {

// ---------------------------------------------------------------- grid cells

Cell& CellTable::operator[](uint64_t key) {
  if (Cell* c = find(key)) return *c;
  if ((used_ + 1) * 2 > buckets_.size()) grow();
  size_t i = home(key);
  while (buckets_[i].key != kEmpty) i = (i + 1) & mask_;
  buckets_[i].key = key;
  ++used_;
  return buckets_[i].cell;
}

void CellTable::erase(uint64_t key) {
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

void CellTable::grow() {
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

// ---------------------------------------------------------------- filing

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

namespace {

Filed filedOf(uint32_t id, const CellRange& r, const Shape& s) { return {id, r.x0, r.z0, s.bounds}; }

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

}  // namespace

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

void markSubtreePending(Impl& m, Object& o) {
  for (auto& c : o.components())
    if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->id()) addPending(m, col->id());
  for (Object* ch : o.children()) markSubtreePending(m, *ch);
}

}  // namespace physics_detail
}  // namespace farm

#include "game/level/objective_guide.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

#include "game/level/game_manager.h"
#include "game/level/scripts/level_manager.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace farm {

namespace {

using Mark = std::pair<Vec3, ObjectiveKind>;

float flatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

int64_t cellKey(int x, int z) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(z); }

// The filing cell of a ground coordinate. Content may place spots absurdly far
// out (a field's spacing of a million metres, or beyond what a float holds):
// those share the outermost cells, which keeps every ring's distance bound true.
int cellOf(float v, float cell) {
  constexpr float kLimit = 1 << 29;
  const float c = std::floor(v / cell);
  if (!(c > -kLimit)) return c < 0 ? -static_cast<int>(kLimit) : 0;  // NaN files at 0
  return c < kLimit ? static_cast<int>(c) : static_cast<int>(kLimit);
}

// Shows or hides only on a change: every change is a scene change for the engine.
void showIf(Object* o, bool shown) {
  if (o && o->activeSelf() != shown) o->setActive(shown);
}

Object& makeDot(Object& parent, const char* name, float size) {
  Object& d = parent.engine().createObject(name, &parent, false);
  auto& r = d.add<UiRect>();
  r.anchor = {0.5f, 0.5f, 0};
  r.pivot = {0.5f, 0.5f, 0};
  r.size = {size, size, 0};
  r.opacity = 1;
  return d;
}

constexpr int kPointerDots = 4;

}  // namespace

void ObjectiveGuide::onStart() {
  Engine& e = engine();
  for (int i = 0; i < beaconCount; ++i) {
    Beacon b;
    b.column = &e.createObject("Beacon", &object(), false);
    b.column->mesh.shape = MeshDesc::Shape::Cylinder;
    b.column->mesh.size = {1.1f, beaconHeight, 1.1f};
    b.cap = &e.createObject("BeaconTop", b.column);
    b.cap->mesh.shape = MeshDesc::Shape::Sphere;
    b.cap->mesh.size = {3.2f, 3.2f, 3.2f};
    b.cap->setLocalPosition({0, beaconHeight * 0.5f + 0.8f, 0});
    beacons_.push_back(b);
  }
  if (Object* m = map.get()) {
    for (int i = 0; i < beaconCount; ++i) dots_.push_back(&makeDot(*m, "GuideDot", 10));
    for (int i = 0; i < kPointerDots; ++i) {
      Object& p = makeDot(*m, "GuidePointer", 5.0f + 2.0f * static_cast<float>(i));
      p.get<UiRect>()->color = {1.0f, 0.95f, 0.6f};
      pointer_.push_back(&p);
    }
  }
  hideMap();
}

void ObjectiveGuide::gather() {
  LevelManager* lm = LevelManager::instance.get();
  Object* root = lm ? &lm->object() : nullptr;
  if (root == gatheredFor_) return;
  gatheredFor_ = root;
  spots_ = root ? collectObjectives(*root, lm->allGrassLogs) : std::vector<ObjectiveSpot>{};
  openFor_ = kNever;
  others_.clear();
  spotOf_.clear();
  holders_.clear();
  cells_.clear();
  at_.assign(spots_.size(), Vec3{});
  cellLo_[0] = cellLo_[1] = 0;
  cellHi_[0] = cellHi_[1] = -1;
  for (size_t i = 0; i < spots_.size(); ++i) {
    Object* o = spots_[i].object.get();
    spotOf_.emplace(o, i);
    if (Object* c = o->child(0)) spotOf_.emplace(c, i);
    for (Object* up = o->parent(); up && holders_.insert(up).second; up = up->parent()) {
    }
    if (!fieldWork(i)) {
      others_.push_back(i);
      continue;
    }
    at_[i] = o->position();
    const int cx = cellOf(at_[i].x, kCell), cz = cellOf(at_[i].z, kCell);
    if (cells_.empty()) cellLo_[0] = cellHi_[0] = cx, cellLo_[1] = cellHi_[1] = cz;
    cellLo_[0] = std::min(cellLo_[0], cx), cellHi_[0] = std::max(cellHi_[0], cx);
    cellLo_[1] = std::min(cellLo_[1], cz), cellHi_[1] = std::max(cellHi_[1], cz);
    cells_[cellKey(cx, cz)].push_back(i);
  }
}

void ObjectiveGuide::recheck(size_t i) {
  const bool now = objectiveOpen(spots_[i]);
  if (now == (open_[i] != 0)) return;
  open_[i] = now;
  if (!fieldWork(i)) return;
  const int d = now ? 1 : -1;
  Tally& t = fieldTally_[spots_[i].group];
  t.sum += at_[i] * static_cast<float>(d);
  t.count += d;
  t.kind = spots_[i].kind;
  cellOpen_[cellKey(cellOf(at_[i].x, kCell), cellOf(at_[i].z, kCell))] += d;
  openFieldSpots_ += d;
}

void ObjectiveGuide::recheckAll() {
  open_.assign(spots_.size(), 0);
  fieldTally_.clear();
  cellOpen_.clear();
  openFieldSpots_ = 0;
  for (size_t i = 0; i < spots_.size(); ++i) recheck(i);
}

size_t ObjectiveGuide::nearestFieldSpot(Vec3 from, float& best) const {
  constexpr size_t npos = ~size_t{0};
  size_t found = npos;
  best = 0;
  if (openFieldSpots_ <= 0) return npos;
  const int cx = cellOf(from.x, kCell), cz = cellOf(from.z, kCell);
  auto consider = [&](size_t i) {
    if (!open_[i]) return;
    float d = flatDistance(at_[i], from);
    if (!(d <= std::numeric_limits<float>::max())) d = std::numeric_limits<float>::infinity();  // NaN too
    if (found == npos || d < best) found = i, best = d;
  };
  auto look = [&](int x, int z) {
    const int64_t key = cellKey(x, z);
    auto open = cellOpen_.find(key);
    if (open == cellOpen_.end() || open->second <= 0) return;
    for (size_t i : cells_.at(key)) consider(i);
  };
  const int reach = std::max({std::abs(cx - cellLo_[0]), std::abs(cx - cellHi_[0]), std::abs(cz - cellLo_[1]),
                              std::abs(cz - cellHi_[1])});
  // Rings of cells outwards; a spot in ring r is at least (r - 1) cells away.
  // Spots far apart leave most rings empty: once the rings have cost more
  // than the filed cells themselves, those are looked at directly instead.
  const long long budget = 4 * static_cast<long long>(cells_.size()) + 64;
  long long spent = 0;
  for (int r = 0; r <= reach; ++r) {
    if (found != npos && best <= static_cast<float>(r - 1) * kCell) return found;
    auto inX = [&](int x) { return x >= cellLo_[0] && x <= cellHi_[0]; };
    auto inZ = [&](int z) { return z >= cellLo_[1] && z <= cellHi_[1]; };
    const int x0 = std::max(cx - r, cellLo_[0]), x1 = std::min(cx + r, cellHi_[0]);
    const int z0 = std::max(cz - r + 1, cellLo_[1]), z1 = std::min(cz + r - 1, cellHi_[1]);
    const long long rows = (inZ(cz - r) ? 1 : 0) + (r > 0 && inZ(cz + r) ? 1 : 0);
    const long long columns = (inX(cx - r) ? 1 : 0) + (r > 0 && inX(cx + r) ? 1 : 0);
    spent += 1 + rows * std::max(0, x1 - x0 + 1) + columns * std::max(0, z1 - z0 + 1);
    if (spent > budget) break;
    for (int x = x0; x <= x1; ++x) {  // the ring's two rows, corners included
      if (inZ(cz - r)) look(x, cz - r);
      if (r > 0 && inZ(cz + r)) look(x, cz + r);
    }
    for (int z = z0; z <= z1; ++z) {  // and its two columns between them
      if (inX(cx - r)) look(cx - r, z);
      if (r > 0 && inX(cx + r)) look(cx + r, z);
    }
  }
  if (spent > budget) {
    for (const auto& [key, open] : cellOpen_)
      if (open > 0)
        for (size_t i : cells_.at(key)) consider(i);
  }
  return found;
}

void ObjectiveGuide::onLateFrame() {
  gather();
  // A HUD for the eye: ten times a second is plenty while nothing is picked
  // up, shown or hidden; a change in the scene's state is followed at once.
  const double now = engine().realTime();
  if (engine().stateVersion() == openFor_ && now - updatedAt_ < kInterval) return;
  updatedAt_ = now;
  GameManager* gm = GameManager::instance.get();
  Object* vehicle = gm ? gm->currentPlayerOperatedVehicle.get() : nullptr;
  Object* controls = gm ? gm->vehicleCanvas.get() : nullptr;
  // Beacons and map belong to driving: cut scenes, faders and panels have the view.
  const bool driving = vehicle && vehicle->activeInHierarchy() && controls && controls->activeInHierarchy();
  const Vec3 from = vehicle ? vehicle->position() : Vec3{};

  std::vector<Mark> marks;
  std::map<int, Tally> bales;  // rows of bales by group (they move: taken as they are)
  Object* nearest = nullptr;
  ObjectiveKind nearestKind = ObjectiveKind::Sack;
  float best = 0;
  // Which objectives are open changes only with what is shown or enabled:
  // the spots whose objects changed are looked at again, all of them after
  // a change above them (a level or a field shown) or when the engine's
  // record does not reach back to the last look.
  if (engine().stateVersion() != openFor_) {
    bool all = openFor_ == kNever;
    const bool traced = !all && engine().changesSince(openFor_, [&](Object* changed) {
      if (all) return;
      if (holders_.count(changed)) {
        all = true;
        return;
      }
      auto [a, b] = spotOf_.equal_range(changed);
      for (auto it = a; it != b; ++it) recheck(it->second);
    });
    if (!traced || all) recheckAll();
    openFor_ = engine().stateVersion();
  }
  for (size_t i : others_) {
    if (!open_[i]) continue;
    const ObjectiveSpot& s = spots_[i];
    Object* o = s.object.get();
    if (!o) continue;
    Vec3 p = o->position();
    if (s.group < 0) {
      marks.push_back({p, s.kind});
    } else {
      Tally& t = bales[s.group];
      t.sum += p;
      t.count += 1;
      t.kind = s.kind;
    }
    float d = flatDistance(p, from);
    if (!nearest || d < best) {
      nearest = o;
      nearestKind = s.kind;
      best = d;
    }
  }
  float fieldBest = 0;
  if (size_t i = nearestFieldSpot(from, fieldBest); i != ~size_t{0} && (!nearest || fieldBest < best)) {
    nearest = spots_[i].object.get();
    nearestKind = spots_[i].kind;
    best = fieldBest;
  }
  // A field's beacon stands over the middle of what is left to work on it.
  for (const auto* tallies : {&fieldTally_, &bales})
    for (const auto& [group, f] : *tallies)
      if (f.count > 0) marks.push_back({f.sum / static_cast<float>(f.count), f.kind});

  target = Ref<Object>(nearest);
  targetKind = nearest ? objectiveName(nearestKind) : "";
  targetDistance = nearest ? best : 0;

  std::sort(marks.begin(), marks.end(),
            [&](const Mark& a, const Mark& b) { return flatDistance(a.first, from) < flatDistance(b.first, from); });
  if (!driving) {
    placeBeacons({});
    hideMap();
    return;
  }
  // Close by, the objective itself is in view: its beacon would only stand in the way.
  std::vector<Mark> far;
  for (const Mark& m : marks)
    if (flatDistance(m.first, from) >= beaconClearance) far.push_back(m);
  placeBeacons(far);
  placeMap(marks, *vehicle, nearest ? nearest->position() : from);
}

void ObjectiveGuide::placeBeacons(const std::vector<Mark>& marks) {
  for (size_t i = 0; i < beacons_.size(); ++i) {
    Beacon& b = beacons_[i];
    const bool used = i < marks.size();
    if (used) {
      Vec3 p = marks[i].first;
      b.column->setPosition({p.x, p.y + 3.0f + beaconHeight * 0.5f, p.z});
      Vec3 c = objectiveColor(marks[i].second);
      b.column->mesh.color = c;
      b.cap->mesh.color = c;
    }
    showIf(b.column, used);
  }
}

void ObjectiveGuide::hideMap() {
  showIf(panel.get(), false);
}

void ObjectiveGuide::placeMap(const std::vector<Mark>& marks, const Object& vehicle, Vec3 nearest) {
  Object* m = map.get();
  showIf(panel.get(), true);
  if (!m) return;
  const UiRect* area = m->get<UiRect>();
  const float radius = (area ? std::min(area->size.x, area->size.y) * 0.5f : 70.0f) - 6.0f;
  const Vec3 fwd = travelDirection(vehicle);
  const Vec3 right{fwd.z, 0, -fwd.x};
  const Vec3 from = vehicle.position();
  // Heading up: ahead of the vehicle is up on the map, a far objective sits on the rim.
  auto onMap = [&](Vec3 p) {
    Vec3 d{p.x - from.x, 0, p.z - from.z};
    float x = dot(d, right) / mapRange * radius, y = -dot(d, fwd) / mapRange * radius;
    float len = std::hypot(x, y);
    if (len > radius) x *= radius / len, y *= radius / len;
    return Vec3{x, y, 0};
  };
  for (size_t i = 0; i < dots_.size(); ++i) {
    const bool used = i < marks.size();
    if (used) {
      auto* r = dots_[i]->get<UiRect>();
      r->offset = onMap(marks[i].first);
      r->color = objectiveColor(marks[i].second);
    }
    showIf(dots_[i], used);
  }
  // The pointer: a run of growing dots from the centre towards the nearest
  // objective, as long however near it is, so the direction always reads.
  const bool any = target.get() != nullptr;
  Vec3 tip = onMap(nearest);
  float len = std::hypot(tip.x, tip.y);
  for (int i = 0; i < static_cast<int>(pointer_.size()); ++i) {
    const float r = 14.0f + 10.0f * static_cast<float>(i);
    const bool used = any && len > 0.5f;
    if (used) pointer_[static_cast<size_t>(i)]->get<UiRect>()->offset = {tip.x / len * r, tip.y / len * r, 0};
    showIf(pointer_[static_cast<size_t>(i)], used);
  }
  if (Text* t = label.get()) {
    std::string text = "Nothing left to find";
    if (any) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%s  %d m", targetKind.c_str(), static_cast<int>(std::lround(targetDistance)));
      text = buf;
    }
    if (text != t->text) t->text = text;
  }
}

void ObjectiveGuide::bind() {
  Bind<ObjectiveGuide>("ObjectiveGuide")
      .field("panel", &ObjectiveGuide::panel)
      .field("map", &ObjectiveGuide::map)
      .field("label", &ObjectiveGuide::label)
      .field("mapRange", &ObjectiveGuide::mapRange)
      .field("beaconCount", &ObjectiveGuide::beaconCount)
      .field("beaconHeight", &ObjectiveGuide::beaconHeight)
      .field("beaconClearance", &ObjectiveGuide::beaconClearance)
      .field("target", &ObjectiveGuide::target)
      .field("targetKind", &ObjectiveGuide::targetKind)
      .field("targetDistance", &ObjectiveGuide::targetDistance);
}

}  // namespace farm

/*
 * Walks a level's object tree depth first, turning tags and components into a flat list of spots,
 * and then answers whether a given spot is still open. Collecting stores no state beyond the
 * object, kind, group and work test, so objectiveOpen and workDone read the live object on each
 * call and the list need not be rebuilt as work proceeds. objectiveOpen relies on workDone for
 * field work and tests the other kinds itself. travelDirection stands apart and needs no spots.
 */
#include "game/level/level_objectives.h"

#include <map>

#include "game/level/scripts/check_point_manager.h"
#include "game/level/scripts/grass_collecting_check_point_manager.h"
#include "game/level/scripts/object_tags.h"
#include "game/level/scripts/water_motor_trigger_script.h"
#include "platform/media/media.h"
#include "platform/physics/physics.h"

namespace farm {

const char* objectiveName(ObjectiveKind k) {
  switch (k) {
    case ObjectiveKind::Sack: return "Sack";
    case ObjectiveKind::Fertilizer: return "Fertilizer";
    case ObjectiveKind::Finish: return "Finish";
    case ObjectiveKind::Checkpoint: return "Checkpoint";
    case ObjectiveKind::OxPloughSwitch: return "Ox plough";
    case ObjectiveKind::Pump: return "Water pump";
    case ObjectiveKind::Bale: return "Bales";
    case ObjectiveKind::RowEnd: return "Row end";
    case ObjectiveKind::Field: return "Field";
  }
  // Reached only by a value outside the enumerators above.
  return "";
}

// The colours of the objectives' own markers, so a beacon reads as its object.
Vec3 objectiveColor(ObjectiveKind k) {
  switch (k) {
    case ObjectiveKind::Sack: return {0.98f, 0.82f, 0.18f};
    case ObjectiveKind::Fertilizer: return {0.3f, 0.65f, 1.0f};
    case ObjectiveKind::Finish: return {1.0f, 1.0f, 0.95f};
    case ObjectiveKind::Checkpoint: return {0.2f, 0.85f, 0.95f};
    case ObjectiveKind::OxPloughSwitch: return {0.95f, 0.55f, 0.2f};
    case ObjectiveKind::Pump: return {0.35f, 0.55f, 1.0f};
    case ObjectiveKind::Bale: return {0.95f, 0.8f, 0.2f};
    case ObjectiveKind::RowEnd: return {0.95f, 0.25f, 0.2f};
    case ObjectiveKind::Field: return {0.55f, 0.95f, 0.35f};
  }
  return {1, 1, 1};
}

namespace {

struct Collector {
  std::vector<ObjectiveSpot> spots;
  std::map<const Object*, int> groups;  // parent -> group number

  // The map's size is taken before the insertion, so a new parent gets the next free number: the
  // first gets 0, the second 1. A parent seen before keeps its number.
  int groupOf(const Object& o) {
    auto [it, fresh] = groups.try_emplace(o.parent(), static_cast<int>(groups.size()));
    (void)fresh;
    return it->second;
  }
  void add(Object& o, ObjectiveKind k, ObjectiveSpot::Work w = ObjectiveSpot::Work::None, bool grouped = false) {
    spots.push_back({Ref<Object>(&o), k, grouped ? groupOf(o) : -1, w});
  }
  void visit(Object& o) {
    using W = ObjectiveSpot::Work;
    // The first match wins, and tags come before components: a sack that also carries a
    // CheckPointManager is listed once, as a Sack.
    const std::string& t = o.tag();
    if (t == tags::kSack) add(o, ObjectiveKind::Sack);
    else if (t == tags::kFertilizer) add(o, ObjectiveKind::Fertilizer);
    else if (t == tags::kFinishPoint) add(o, ObjectiveKind::Finish);
    else if (t == tags::kPlayerSwtichToPloughPlayer) add(o, ObjectiveKind::OxPloughSwitch);
    else if (t == tags::kLastInRow) add(o, ObjectiveKind::RowEnd);
    else if (t == tags::kGrassLogs) add(o, ObjectiveKind::Bale, W::None, true);
    else if (t == tags::kCultivatedPatch) add(o, ObjectiveKind::Field, W::Ploughed, true);
    else if (t == tags::kSeed) add(o, ObjectiveKind::Field, W::Sown, true);
    else if (t == tags::kGrassCuttingAnimationPlay) add(o, ObjectiveKind::Field, W::Mown, true);
    else if (o.get<CheckPointManager>() || o.get<GrassCollectingCheckPointManager>()) add(o, ObjectiveKind::Checkpoint);
    else if (o.get<WaterMotorTriggerScript>()) add(o, ObjectiveKind::Pump);
    // Children are visited whether or not the object matched or is shown, so hidden parts of the
    // level are listed too.
    for (Object* c : o.children()) visit(*c);
  }
};

}  // namespace

std::vector<ObjectiveSpot> collectObjectives(Object& root, const std::vector<Ref<Object>>& droppedLater) {
  Collector c;
  c.visit(root);
  // Dropped bales leave the level's tree when they land; the list keeps them.
  for (const Ref<Object>& r : droppedLater) {
    Object* o = r.get();
    // The reference may be empty by now, and objects with another tag are passed over.
    if (!o || o->tag() != tags::kGrassLogs) continue;
    // A bale still in the tree was already found by the walk; a second spot would count it twice
    // in its group.
    bool known = false;
    for (const ObjectiveSpot& s : c.spots) known = known || s.object.get() == o;
    if (!known) c.add(*o, ObjectiveKind::Bale, ObjectiveSpot::Work::None, true);
  }
  // A member is not moved implicitly on return; without the move the whole list would be copied.
  return std::move(c.spots);
}

std::vector<ObjectiveSpot> collectWorkSpots(Object& root) {
  std::vector<ObjectiveSpot> out;
  // A lambda cannot name itself, so it receives itself as an argument in order to recurse.
  auto visit = [&out](auto& self, Object& o) -> void {
    using W = ObjectiveSpot::Work;
    const std::string& t = o.tag();
    W w = t == tags::kCultivatedPatch ? W::Ploughed
          : t == tags::kSeed          ? W::Sown
          : (t == tags::kGrass || t == tags::kGrassCuttingAnimationPlay) ? W::Mown
                                      : W::None;
    if (w != W::None) out.push_back({Ref<Object>(&o), ObjectiveKind::Field, -1, w});
    for (Object* c : o.children()) self(self, *c);
  };
  visit(visit, root);
  return out;
}

bool workDone(const ObjectiveSpot& s) {
  Object* o = s.object.get();
  // A vanished object is neither done nor, in objectiveOpen, open.
  if (!o) return false;
  switch (s.work) {
    case ObjectiveSpot::Work::Ploughed: {
      auto* sr = o->get<SpriteRenderer>();
      return sr && sr->enabled();
    }
    case ObjectiveSpot::Work::Sown: {
      Object* c = o->child(0);
      return c && c->activeSelf();
    }
    // Reads the object's own flag, so grass under a hidden parent does not pass for mown.
    case ObjectiveSpot::Work::Mown: return !o->activeSelf();
    case ObjectiveSpot::Work::None: return false;
  }
  return false;
}

bool objectiveOpen(const ObjectiveSpot& s) {
  Object* o = s.object.get();
  if (!o || !o->activeInHierarchy()) return false;
  // Without a renderer workDone stays false, which would leave the patch open for good.
  if (s.work == ObjectiveSpot::Work::Ploughed && !o->get<SpriteRenderer>()) return false;  // never counts
  if (s.work != ObjectiveSpot::Work::None) return !workDone(s);
  // A started pump has switched its volume off for good.
  if (s.kind == ObjectiveKind::Pump) {
    auto* c = o->get<Collider>();
    // A pump without a collider counts as closed.
    return c && c->enabled();
  }
  return true;
}

Vec3 travelDirection(const Object& vehicle) {
  Vec3 f = vehicle.forward();
  f.y = 0;
  // With a unit forward, a flat part shorter than 0.5 means it points more than 60 degrees off the
  // ground. Forward (0, 1, 0) flattens to zero and gives way to -up, while (0, 0.6, 0.8) keeps
  // 0.64 and is used.
  if (f.lengthSq() < 0.25f) {
    f = -vehicle.up();
    f.y = 0;
  }
  f = f.normalized();
  // If both axes flatten to nothing, +Z stands in, so callers still get a usable direction.
  return f.lengthSq() > 0 ? f : Vec3{0, 0, 1};
}

}  // namespace farm

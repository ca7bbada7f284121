// The objectives of the running level as a player sees them: what is still
// to pick up, reach or work, gathered once from the level's objects by their
// tags and behaviours and then read each frame. Shared by the guidance and
// the look of worked ground; it only reads, so it never changes a rule.
#pragma once
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace farm {

// What a spot asks of the player; its name is what the HUD calls it.
enum class ObjectiveKind { Sack, Fertilizer, Finish, Checkpoint, OxPloughSwitch, Pump, Bale, RowEnd, Field };
const char* objectiveName(ObjectiveKind k);
Vec3 objectiveColor(ObjectiveKind k);

struct ObjectiveSpot {
  Ref<Object> object;
  ObjectiveKind kind = ObjectiveKind::Sack;
  // Spots of one field (or of one row of bales) share a group and a beacon;
  // -1 for an objective that has its own.
  int group = -1;
  // Field work spots: which test tells the work done.
  enum class Work { None, Ploughed, Sown, Mown } work = Work::None;
};

// Every objective under `root` (shown or not yet shown), and the grass bales
// the level drops later. Groups are numbered from 0 by the spots' parents.
std::vector<ObjectiveSpot> collectObjectives(Object& root, const std::vector<Ref<Object>>& droppedLater);

// Every field work spot under `root`, standing grass included: patches to
// plough, spots to sow, grass and cutting markers to mow (ungrouped).
std::vector<ObjectiveSpot> collectWorkSpots(Object& root);

// The spot is shown and its work is not yet done: the player still has to go there.
bool objectiveOpen(const ObjectiveSpot& s);
// A field spot whose work has been done (ploughed, sown, mown).
bool workDone(const ObjectiveSpot& s);

// The direction a vehicle travels in, flat on the ground: tractors drive along
// their own Z axis, the animal vehicles (modelled Z up) along their own -Y.
Vec3 travelDirection(const Object& vehicle);

}  // namespace farm

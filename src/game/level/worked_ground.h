// The look of worked ground: the field fills in as the plough bar does.
// Ploughed patches get dark furrows along the way the vehicle went, sown spots
// a row of seedlings, mown grass pale stubble and a row of cut grass. It only
// watches the spots' worked state (the rules' own) and adds scenery of its
// own beside them, so nothing the rules read changes.
//
// Hook order: every onLateFrame (after the frame's triggers have worked the
// spots) the running level's work spots are gathered once, then each spot that
// became worked since the last frame is dressed.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/level/level_objectives.h"
#include "platform/core/behaviour.h"

namespace farm {

class WorkedGround : public Behaviour {
 public:
  Vec3 furrowColor{0.2f, 0.12f, 0.07f};
  Vec3 seedlingColor{0.36f, 0.78f, 0.24f};
  Vec3 stubbleColor{0.74f, 0.7f, 0.4f};
  Vec3 cutGrassColor{0.56f, 0.66f, 0.28f};

  void onLateFrame() override;
  static void bind();

 private:
  void dress(const ObjectiveSpot& s, Vec3 along);
  Object& piece(const char* name, MeshDesc::Shape shape, Vec3 size, Vec3 color, Vec3 at, Vec3 along);

  void dressIfWorked(size_t i, Vec3 along);

  std::vector<ObjectiveSpot> spots_;
  std::vector<bool> dressed_;
  // The objects whose change can work a spot (the spot, a sown spot's
  // seedlings), so a frame looks only at the spots that changed.
  std::unordered_multimap<const Object*, size_t> spotOf_;
  const Object* gatheredFor_ = nullptr;
  uint64_t checkedFor_ = ~uint64_t{0};  // the engine's state version last looked at
};

}  // namespace farm

// An ambient mover with physics: walks at `speed` towards a random waypoint
// and draws a new one when it arrives (or stands nearly under or over it).
//
// Hook order: onStart takes its rigid body and draws the first destination;
// onFrame steers the body.
#pragma once
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class RigidBody;

class SkinnedMeshMovements : public Behaviour {
 public:
  std::vector<Ref<Object>> waypoints;  // possible destinations; at least one
  float speed = 1;                     // units per second; at least 1
  Ref<RigidBody> rigidBody;            // taken from its own object at start
  int index = 0;                       // the current destination

  void onStart() override;
  void onFrame() override;
  static void bind();

 private:
  void ChooseNewDestination();
  Vec3 target();
};

}  // namespace farm

// An ambient mover with path finding: walks its waypoints in order, then
// from the first again, without slowing down before each.
//
// Hook order: onStart takes its agent and sets off; onFrame moves on to the
// next point near the current one.
#pragma once
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class NavAgent;

class Patrol : public Behaviour {
 public:
  std::vector<Ref<Object>> points;  // waypoints, visited in order
  int destPoint = 0;                // next waypoint
  Ref<NavAgent> agent;              // taken from its own object at start

  void onStart() override;
  void onFrame() override;
  static void bind();

 private:
  void GotoNextPoint();
};

}  // namespace farm

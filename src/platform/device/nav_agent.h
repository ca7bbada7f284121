// A path-finding agent that walks straight to its destination at its speed.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class NavAgent : public Behaviour {
 public:
  float speed = 3.5f;             // world units per second
  float stoppingDistance = 0.0f;  // stops this close to the destination
  bool autoBraking = true;        // slows over the last metre instead of overshooting
  float angularSpeed = 360;       // degrees per second when turning to the path
  void setDestination(Vec3 d);
  Vec3 destination() const { return destination_; }
  bool hasPath() const { return hasPath_; }
  // True from setDestination until the path has been worked out (next frame).
  bool pathPending() const { return pending_; }
  float remainingDistance() const;
  void onFrame() override;
  static void bind();

 private:
  Vec3 destination_{};
  bool hasPath_ = false;
  bool pending_ = false;
};

}  // namespace farm

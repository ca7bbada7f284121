// The path-finding agent: the ground is open, so a path is the straight line
// to the destination, worked out one frame after it is asked for.
#include "platform/device/nav_agent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/engine.h"

namespace farm {

void NavAgent::setDestination(Vec3 d) {
  destination_ = d;
  pending_ = true;
}

float NavAgent::remainingDistance() const {
  // Before any path there is nothing to measure; path finders report infinity.
  if (!hasPath_) return std::numeric_limits<float>::infinity();
  return distance(object().position(), destination_);
}

void NavAgent::onFrame() {
  if (pending_) {
    pending_ = false;
    hasPath_ = true;
  }
  if (!hasPath_) return;
  float dt = static_cast<float>(engine().deltaTime());
  if (dt <= 0) return;
  Object& o = object();
  Vec3 to = destination_ - o.position();
  float dist = to.length();
  float left = dist - std::max(0.0f, stoppingDistance);
  if (left <= 1e-4f) return;

  // Turn towards the path about the vertical axis, at most angularSpeed.
  Vec3 flat{to.x, 0, to.z};
  if (flat.lengthSq() > 1e-8f) {
    Vec3 f = o.forward();
    float have = std::atan2(f.x, f.z) * kRadToDeg;
    float want = std::atan2(flat.x, flat.z) * kRadToDeg;
    float turn = std::remainder(want - have, 360.0f);
    float maxTurn = std::max(0.0f, angularSpeed) * dt;
    turn = std::clamp(turn, -maxTurn, maxTurn);
    if (turn != 0) o.setRotation(Quat::angleAxis(turn, {0, 1, 0}) * o.rotation());
  }

  float v = std::max(0.0f, speed);
  // Braking eases off over the last metre, but never to a crawl that would not arrive.
  if (autoBraking && left < 1.0f) v *= std::max(0.2f, left);
  float stepLen = std::min(v * dt, left);
  if (stepLen > 0) o.setPosition(o.position() + to * (stepLen / dist));
}

void NavAgent::bind() {
  Bind<NavAgent>("NavAgent")
      .field("speed", &NavAgent::speed)
      .field("stoppingDistance", &NavAgent::stoppingDistance)
      .field("autoBraking", &NavAgent::autoBraking)
      .field("angularSpeed", &NavAgent::angularSpeed);
}

}  // namespace farm

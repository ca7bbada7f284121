/*
 * GotoNextPoint both sends the agent off and picks the following waypoint, so destPoint is already
 * one ahead of the walk under way.
 */
#include "game/level/scripts/patrol.h"

#include "game/level/scripts/script_support.h"
#include "platform/device/nav_agent.h"

namespace farm {

namespace {
constexpr float kArrivalDistance = 0.5f;  // world units
}  // namespace

void Patrol::onStart() {
  agent = object().get<NavAgent>();
  agent->autoBraking = false;  // keeps walking through each waypoint
  GotoNextPoint();
}

void Patrol::GotoNextPoint() {
  // Without waypoints the agent gets no destination, and the modulo below never divides by zero.
  if (points.empty()) return;
  agent->setDestination(scripts::elementAt(points, destPoint, *this, "points")->position());
  // With 3 points the index runs 0, 1, 2, 0.
  destPoint = (destPoint + 1) % static_cast<int>(points.size());
}

void Patrol::onFrame() {
  // While a path is still being computed the remaining distance says nothing about arrival, and
  // trusting it could skip a waypoint.
  if (!agent->pathPending() && agent->remainingDistance() < kArrivalDistance) GotoNextPoint();
}

void Patrol::bind() {
  Bind<Patrol>("Patrol")
      .field("points", &Patrol::points)
      .field("destPoint", &Patrol::destPoint)
      .field("agent", &Patrol::agent);
}

}  // namespace farm

// The movement step shared by the animal-drawn vehicles. Their models are
// built with Z up and travel along negative Y, so turns are about the own Z
// axis and moves along the own negative Y axis.
#pragma once
#include "platform/core/object.h"

namespace farm {

// A held turn button alone still creeps the animals forward at this rate.
inline constexpr float kAnimalCreepSpeed = 0.04f;  // units per second

inline void StepAnimalVehicle(Object& target, bool left, bool right, bool forward, float leftTurn,
                              float rightTurn, float speed, float dt) {
  if (left) {
    target.rotate({0, 0, leftTurn * dt}, true);
    if (!forward) target.translate({0, -kAnimalCreepSpeed * dt, 0}, true);
  }
  if (right) {
    target.rotate({0, 0, rightTurn * dt}, true);
    if (!forward) target.translate({0, -kAnimalCreepSpeed * dt, 0}, true);
  }
  if (forward) target.translate({0, -speed * dt, 0}, true);
}

}  // namespace farm

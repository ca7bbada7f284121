// The on-screen buttons that drive the animal-drawn vehicles (the ox plough
// and the animal cart have no pedals or wheel). A button is a press area
// whose behaviour names the vehicle it moves (`playerObj`) and its roles
// (`isForwardButton`, `isLeftTurnButton`, `isRightTurnButton`); the frontend
// knows the game's classes only through these registered field names.
// Scenarios' drive and goto and the window's keys both press them.
#pragma once
#include "platform/core/ref.h"

namespace farm {

class Engine;
class Object;
class PressArea;

struct DrivingButtons {
  Ref<PressArea> forward, left, right;
  Object* vehicle = nullptr;  // what the buttons move (the first found)
  float leftTurn = -1;        // degrees per second about the vehicle's own Z axis while left is held
  bool any() const { return forward.get() || left.get() || right.get(); }
};

// The buttons that move `vehicle`, or with nullptr the buttons shown in the
// hierarchy that move any vehicle. A button with one role is preferred for
// that role over one that plays several.
DrivingButtons findDrivingButtons(Engine& e, const Object* vehicle);

}  // namespace farm

// On-screen button driving of the ox plough: one instance on each of its
// forward, left and right buttons. The press state is shared by every button
// of the class; each enabled instance moves its own target every frame.
//
// Hook order: onPressBegin sets walking and this button's flags; onPressEnd
// clears them and sets idle once no button is held; onFrame applies the
// movement step; onEnable clears the flags; onDisable clears them and sets idle.
#pragma once
#include <string>

#include "platform/core/behaviour.h"

namespace farm {

class Animator;

class CustomAnimalControllerScript : public Behaviour {
 public:
  Ref<Animator> oxOneAnimator;
  Ref<Animator> oxTwoAnimator;
  Ref<Animator> manAnimator;
  Ref<Object> playerObj;       // the plough moved and turned
  std::string stateName;       // integer parameter choosing idle or walking
  int idleStateValue = 0;
  int walkStateValue = 0;
  bool isForwardButton = false;
  bool isLeftTurnButton = false;
  bool isRightTurnButton = false;
  int turnSpeed = 0;           // degrees per second
  float speed = 0;             // scene units per second

  // Shared by every plough button for the whole run.
  static bool pressingleft;
  static bool pressingRight;
  static bool pressingForward;

  void onPressBegin() override;
  void onPressEnd() override;
  void onFrame() override;
  void onEnable() override;
  void onDisable() override;
  static void bind();

 private:
  void SetAnimatorsState(int value);
};

}  // namespace farm

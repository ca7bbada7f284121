// On-screen button driving of the animal cart: the plough's twin, with one ox,
// turning wheels and flags of its own (a cart button never moves the plough).
//
// Hook order: onPressBegin sets walking (wheels turning) and this button's
// flags; onPressEnd clears them and sets idle once no button is held; onFrame
// applies the movement step; onDisable clears the flags and sets idle.
#pragma once
#include <string>

#include "platform/core/behaviour.h"

namespace farm {

class Animator;
class Animation;

class CustomCartControllerScript : public Behaviour {
 public:
  Ref<Object> playerObj;        // the cart moved and turned
  Ref<Animator> oxAnimator;
  Ref<Animation> wheelsAnimation;  // turns while enabled
  std::string state = "State";  // integer parameter choosing idle or walking
  int idleState = 0;
  int walkState = 1;
  bool isLeftTurnButton = false;
  bool isRightTurnButton = false;
  bool isForwardButton = false;

  // Shared by every cart button for the whole run.
  static bool pressingleft;
  static bool pressingRight;
  static bool pressingForward;

  float turnSpeed = 0;  // degrees per second
  float speed = 0;      // scene units per second

  void onPressBegin() override;
  void onPressEnd() override;
  void onFrame() override;
  void onDisable() override;
  static void bind();

 private:
  void SetWalking();
  void SetIdle();
};

}  // namespace farm

/*
 * Drives the cart from press flags shared by the cart's buttons. A press or release updates the
 * flags and switches the ox and the wheels together, while onFrame hands the flags to
 * StepAnimalVehicle to move the cart. Animation therefore follows button events, and movement
 * follows the flags on each frame.
 */
#include "game/vehicles/custom_cart_controller_script.h"

#include "game/vehicles/animal_drive.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"

namespace farm {

bool CustomCartControllerScript::pressingleft = false;
bool CustomCartControllerScript::pressingRight = false;
bool CustomCartControllerScript::pressingForward = false;

// The ox and the wheels are switched as a pair here and in SetIdle, so the wheels do not turn
// under a standing ox.
void CustomCartControllerScript::SetWalking() {
  oxAnimator->setInteger(state, walkState);
  wheelsAnimation->setEnabled(true);
}

void CustomCartControllerScript::SetIdle() {
  oxAnimator->setInteger(state, idleState);
  wheelsAnimation->setEnabled(false);  // the wheels stop turning
}

void CustomCartControllerScript::onPressBegin() {
  SetWalking();
  if (isForwardButton) pressingForward = true;
  if (isRightTurnButton) pressingRight = true;
  if (isLeftTurnButton) pressingleft = true;
}

// A button may carry more than one direction; all of its own flags are cleared before the shared
// state decides on idle. Releasing right while left is held keeps the cart walking.
void CustomCartControllerScript::onPressEnd() {
  if (isForwardButton) pressingForward = false;
  if (isRightTurnButton) pressingRight = false;
  if (isLeftTurnButton) pressingleft = false;
  if (!pressingForward && !pressingRight && !pressingleft) SetIdle();
}

void CustomCartControllerScript::onFrame() {
  // Scaling by frame time keeps the speed independent of the frame rate: turnSpeed 45 with dt 0.02
  // turns 0.9 degrees, negative for left.
  const float dt = static_cast<float>(engine().deltaTime());
  StepAnimalVehicle(*playerObj, pressingleft, pressingRight, pressingForward, -turnSpeed, turnSpeed,
                    speed, dt);
}

void CustomCartControllerScript::onDisable() {
  // Clears the presses of the whole group, because a disabled button might get no release and
  // would leave the cart moving.
  pressingleft = pressingRight = pressingForward = false;
  if (oxAnimator) SetIdle();
}

void CustomCartControllerScript::bind() {
  Bind<CustomCartControllerScript>("CustomCartControllerScript")
      .classField("pressingleft", &CustomCartControllerScript::pressingleft)
      .classField("pressingRight", &CustomCartControllerScript::pressingRight)
      .classField("pressingForward", &CustomCartControllerScript::pressingForward)
      .field("playerObj", &CustomCartControllerScript::playerObj)
      .field("oxAnimator", &CustomCartControllerScript::oxAnimator)
      .field("wheelsAnimation", &CustomCartControllerScript::wheelsAnimation)
      .field("state", &CustomCartControllerScript::state)
      .field("idleState", &CustomCartControllerScript::idleState)
      .field("walkState", &CustomCartControllerScript::walkState)
      .field("isLeftTurnButton", &CustomCartControllerScript::isLeftTurnButton)
      .field("isRightTurnButton", &CustomCartControllerScript::isRightTurnButton)
      .field("isForwardButton", &CustomCartControllerScript::isForwardButton)
      .field("turnSpeed", &CustomCartControllerScript::turnSpeed)
      .field("speed", &CustomCartControllerScript::speed);
}

}  // namespace farm

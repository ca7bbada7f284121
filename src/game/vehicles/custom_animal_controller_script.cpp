/*
 * Turns button presses into movement of the plough and into walking or idle animation. Press
 * handlers write three flags shared by the whole class, and onFrame passes them to
 * StepAnimalVehicle, so a press on one button is seen by the other instances too. The animators
 * change only on press, release and disable, not per frame.
 */
#include "game/vehicles/custom_animal_controller_script.h"

#include "game/vehicles/animal_drive.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"

namespace farm {

bool CustomAnimalControllerScript::pressingleft = false;
bool CustomAnimalControllerScript::pressingRight = false;
bool CustomAnimalControllerScript::pressingForward = false;

void CustomAnimalControllerScript::SetAnimatorsState(int value) {
  oxOneAnimator->setInteger(stateName, value);
  oxTwoAnimator->setInteger(stateName, value);
  manAnimator->setInteger(stateName, value);
}

// Walking is set whichever button was pressed, since a turn button alone also creeps the animals
// forward.
void CustomAnimalControllerScript::onPressBegin() {
  SetAnimatorsState(walkStateValue);
  if (isForwardButton) pressingForward = true;
  if (isRightTurnButton) pressingRight = true;
  if (isLeftTurnButton) pressingleft = true;
}

// Clears only the flags this button owns, then looks at all three: releasing left while forward is
// held leaves the animals walking.
void CustomAnimalControllerScript::onPressEnd() {
  if (isForwardButton) pressingForward = false;
  if (isRightTurnButton) pressingRight = false;
  if (isLeftTurnButton) pressingleft = false;
  // The animals keep walking while another button of the group is held.
  if (!pressingForward && !pressingRight && !pressingleft) SetAnimatorsState(idleStateValue);
}

void CustomAnimalControllerScript::onFrame() {
  const float dt = static_cast<float>(engine().deltaTime());
  // Left is the negative turn: turnSpeed 30 and dt 0.02 give -0.6 degrees for left and 0.6 for
  // right. Both held together cancel the turn but creep twice, at 0.08 units per second.
  StepAnimalVehicle(*playerObj, pressingleft, pressingRight, pressingForward,
                    static_cast<float>(-turnSpeed), static_cast<float>(turnSpeed), speed, dt);
}

void CustomAnimalControllerScript::onEnable() {
  pressingleft = pressingRight = pressingForward = false;
}

// The flags belong to the class, so disabling one button releases the others as well.
void CustomAnimalControllerScript::onDisable() {
  pressingleft = pressingRight = pressingForward = false;
  // SetAnimatorsState uses all three animators unchecked, so one missing animator skips the idle
  // change for the rest.
  if (oxOneAnimator && oxTwoAnimator && manAnimator) SetAnimatorsState(idleStateValue);
}

void CustomAnimalControllerScript::bind() {
  Bind<CustomAnimalControllerScript>("CustomAnimalControllerScript")
      .classField("pressingleft", &CustomAnimalControllerScript::pressingleft)
      .classField("pressingRight", &CustomAnimalControllerScript::pressingRight)
      .classField("pressingForward", &CustomAnimalControllerScript::pressingForward)
      .field("oxOneAnimator", &CustomAnimalControllerScript::oxOneAnimator)
      .field("oxTwoAnimator", &CustomAnimalControllerScript::oxTwoAnimator)
      .field("manAnimator", &CustomAnimalControllerScript::manAnimator)
      .field("playerObj", &CustomAnimalControllerScript::playerObj)
      .field("stateName", &CustomAnimalControllerScript::stateName)
      .field("idleStateValue", &CustomAnimalControllerScript::idleStateValue)
      .field("walkStateValue", &CustomAnimalControllerScript::walkStateValue)
      .field("isForwardButton", &CustomAnimalControllerScript::isForwardButton)
      .field("isLeftTurnButton", &CustomAnimalControllerScript::isLeftTurnButton)
      .field("isRightTurnButton", &CustomAnimalControllerScript::isRightTurnButton)
      .field("turnSpeed", &CustomAnimalControllerScript::turnSpeed)
      .field("speed", &CustomAnimalControllerScript::speed);
}

}  // namespace farm

// The water pump's trigger volume: offers the start button while the vehicle
// is inside; the press plays the pump cut scene, which completes the level.
//
// Hook order: onStart takes the gameplay controller; then trigger enter and
// leave events, the button press and the delayed `AfterCutScene`.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class GameManager;

class WaterMotorTriggerScript : public Behaviour {
 public:
  Ref<Object> machineButton;   // the on-screen start button; hidden at first
  Ref<Object> cutSceneObject;  // the pump cut scene; hidden at first
  int cutSceneTime = 0;        // seconds
  Ref<GameManager> gameManager;  // taken at start
  Ref<Object> playerSpawnPointForCutScene;

  void onStart() override;
  void onTriggerEnter(Object& other) override;
  void onTriggerLeave(Object& other) override;
  // Bound by the level to the press of machineButton.
  void OnStartMachineButtonClick();
  // Delayed step: the cut scene ends and the level is complete.
  void AfterCutScene();

  static void bind();
};

}  // namespace farm

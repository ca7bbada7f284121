/*
 * Entry of the player-tagged object shows the start button, and its exit hides it. The press turns
 * the trigger volume off, moves the vehicle to the cut-scene point, swaps the driving view for the
 * cut scene and stops the level timer. After cutSceneTime seconds AfterCutScene hides the scene
 * and opens the complete panel.
 */
#include "game/level/scripts/water_motor_trigger_script.h"

#include <stdexcept>

#include "game/level/game_manager.h"
#include "game/level/scripts/object_tags.h"
#include "game/level/scripts/script_support.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

void WaterMotorTriggerScript::onStart() { gameManager = GameManager::instance; }

void WaterMotorTriggerScript::onTriggerEnter(Object& other) {
  if (other.compareTag(tags::kPlayer) && !machineButton->activeSelf()) machineButton->setActive(true);
}

void WaterMotorTriggerScript::onTriggerLeave(Object& other) {
  if (other.compareTag(tags::kPlayer) && machineButton->activeSelf()) machineButton->setActive(false);
}

void WaterMotorTriggerScript::OnStartMachineButtonClick() {
  GameManager& gm = *gameManager;
  BoxCollider* volume = object().get<BoxCollider>();
  // Checked before anything is changed, so an object without a box collider throws while vehicle,
  // camera and button are still as they were.
  if (!volume) throw std::runtime_error("WaterMotorTriggerScript: '" + object().path() + "' has no box collider");
  // No more entries or exits: the button never returns.
  volume->setEnabled(false);
  scripts::placeAt(*gm.currentPlayerOperatedVehicle, *playerSpawnPointForCutScene);
  gm.StopPlayer();
  cutSceneObject->setActive(true);
  machineButton->setActive(false);
  gm.vehicleCamera->object().setActive(false);
  gm.VehicleCanvasStatus(false);
  // The delayed step is found by the name given in bind(), so a rename has to change both strings.
  invoke("AfterCutScene", cutSceneTime);
  gm.StopTimer();
}

void WaterMotorTriggerScript::AfterCutScene() {
  cutSceneObject->setActive(false);
  gameManager->ShowCompletePanel();
}

void WaterMotorTriggerScript::bind() {
  Bind<WaterMotorTriggerScript>("WaterMotorTriggerScript")
      .field("machineButton", &WaterMotorTriggerScript::machineButton)
      .field("cutSceneObject", &WaterMotorTriggerScript::cutSceneObject)
      .field("cutSceneTime", &WaterMotorTriggerScript::cutSceneTime)
      .field("gameManager", &WaterMotorTriggerScript::gameManager)
      .field("playerSpawnPointForCutScene", &WaterMotorTriggerScript::playerSpawnPointForCutScene)
      .method("OnStartMachineButtonClick", &WaterMotorTriggerScript::OnStartMachineButtonClick)
      .method("AfterCutScene", &WaterMotorTriggerScript::AfterCutScene);
}

}  // namespace farm

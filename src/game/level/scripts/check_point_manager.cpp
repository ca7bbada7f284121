/*
 * Sends the player's entry down one of three branches, each of which schedules by name the delayed
 * step that completes it. Both cut-scene branches stop the timer and hide the vehicle, its camera
 * and the controls; the seed-filling one later restores them all, while the level-ending one leads
 * to the complete panel. The third branch keeps the vehicle shown but stopped, and its delayed
 * step fits the tool. The names passed to invoke must match those registered in bind.
 */
#include "game/level/scripts/check_point_manager.h"

#include "game/level/game_manager.h"
#include "game/level/scripts/attached_tractor_tools.h"
#include "game/level/scripts/object_tags.h"
#include "game/level/scripts/player_collisions_detector.h"
#include "game/level/scripts/script_support.h"
#include "platform/core/engine.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

namespace {
constexpr double kToolsStepDelay = 1.0;  // with the in-game fader's default length
constexpr float kCameraDistanceAfterSeedFilling = 0.9f;

// Shows a tool when it is there.
void showIfPresent(Object* tool) {
  if (tool) tool->setActive(true);
}
}  // namespace

void CheckPointManager::onStart() {
  // With no controller registered, the reference bound in the scene is kept. One of the two must
  // supply it, since the trigger and the delayed steps use it directly.
  if (GameManager::instance) gameManager = GameManager::instance;
}

void CheckPointManager::onTriggerEnter(Object& other) {
  if (!other.compareTag(tags::kPlayer)) return;
  GameManager& gm = *gameManager;
  // Tested before cutScene, so a checkpoint with both set plays only the seed-filling scene.
  if (isSeedingMachineTrigger) {
    seedingMachineCutScene->setActive(true);
    gm.StopTimer();
    gm.currentPlayerOperatedVehicle->setActive(false);
    gm.VehicleCanvasStatus(false);
    gm.vehicleCamera->object().setActive(false);
    invoke("AfterSeedFillingCutScene", seedingMachineCutSceneTime);
    // Fires once; hiding keeps the scheduled step.
    object().setActive(false);
  } else if (cutScene) {
    cutScene->setActive(true);
    gm.currentPlayerOperatedVehicle->setActive(false);
    gm.vehicleCamera->object().setActive(false);
    gm.VehicleCanvasStatus(false);
    invoke("AfterCutScene", cutSceneTime);
    gm.StopTimer();
  } else {
    // Undone by ResumePlayer in CheckForEnablingTools, except on the last checkpoint.
    gm.StopPlayer();
    // The fader's end step is scheduled first and falls due with the tools
    // step, so the tools step runs after it and shows the controls again.
    gm.ShowFaderInGame();
    invoke("CheckForEnablingTools", kToolsStepDelay);
  }
}

void CheckPointManager::AfterSeedFillingCutScene() {
  GameManager& gm = *gameManager;
  gm.ResumeTimer();
  seedingMachineCutScene->setActive(false);
  gm.currentPlayerOperatedVehicle->setActive(true);
  gm.VehicleCanvasStatus(true);
  // The vehicle is moved while the camera is still hidden, so the camera comes on with the vehicle
  // already at its new place.
  scripts::placeAt(*gm.currentPlayerOperatedVehicle, *playerSpawnAfterSeedingCutScene);
  // Nothing in this class sets the distance back, so it outlasts this step.
  gm.vehicleCamera->distance = kCameraDistanceAfterSeedFilling;
  gm.vehicleCamera->object().setActive(true);
  if (enableSeedFillAfterCutScene) AttachedTractorTools::instance->wheelPileInSeedingMachine->setActive(true);
  // Required on a seed-filling checkpoint, unlike nextObjectiveAfterTrigger, which may be left
  // empty.
  nextObjective->setActive(true);
}

void CheckPointManager::AfterCutScene() {
  cutScene->setActive(false);
  // The timer stopped on entry is not resumed by this step.
  gameManager->ShowCompletePanel();
}

void CheckPointManager::EnableTool() {
  // Either holder may be missing: the tool is then passed on as null and skipped, and the caller
  // still moves the vehicle and shows the next objective.
  AttachedTractorTools* tools = AttachedTractorTools::instance.get();
  PlayerCollisionsDetector* router = PlayerCollisionsDetector::instance.get();
  // With enableSeedingMachine and enableHayRoll both set, only the seeding machine is shown.
  if (enableGrassCuttingMachine) {
    showIfPresent(tools ? tools->grassCuttingMachine.get() : nullptr);
  } else if (enableSeedingMachine) {
    showIfPresent(tools ? tools->seedingMachine.get() : nullptr);
  } else if (enableFertilizerBagsForDrop) {
    showIfPresent(router ? router->fertilzerPacketFull.get() : nullptr);
  } else if (enableFarmersForDrop) {
    showIfPresent(router ? router->farmerForFieldDrop.get() : nullptr);
  } else if (enableHayRoll) {
    showIfPresent(tools ? tools->hayRolls.get() : nullptr);
  }
}

void CheckPointManager::CheckForEnablingTools() {
  GameManager& gm = *gameManager;
  EnableTool();
  if (Object* spawn = spawnPointAfterTrigger.get()) scripts::placeAt(*gm.currentPlayerOperatedVehicle, *spawn);
  // Without a next objective the checkpoint stays shown.
  if (Object* next = nextObjectiveAfterTrigger.get()) {
    next->setActive(true);
    object().setActive(false);
  }
  // On the last checkpoint the stop made on entry stays in force, and this step leaves the
  // controls alone.
  if (!isLastCheckPoint) {
    gm.ResumePlayer();
    gm.VehicleCanvasStatus(true);
  }
}

void CheckPointManager::bind() {
  Bind<CheckPointManager>("CheckPointManager")
      .field("isLastCheckPoint", &CheckPointManager::isLastCheckPoint)
      .field("enableGrassCuttingMachine", &CheckPointManager::enableGrassCuttingMachine)
      .field("enableSeedingMachine", &CheckPointManager::enableSeedingMachine)
      .field("enableFertilizerBagsForDrop", &CheckPointManager::enableFertilizerBagsForDrop)
      .field("enableFarmersForDrop", &CheckPointManager::enableFarmersForDrop)
      .field("enableHayRoll", &CheckPointManager::enableHayRoll)
      .field("gameManager", &CheckPointManager::gameManager)
      .field("cutScene", &CheckPointManager::cutScene)
      .field("cutSceneTime", &CheckPointManager::cutSceneTime)
      .field("spawnPointAfterTrigger", &CheckPointManager::spawnPointAfterTrigger)
      .field("nextObjectiveAfterTrigger", &CheckPointManager::nextObjectiveAfterTrigger)
      .field("isSeedingMachineTrigger", &CheckPointManager::isSeedingMachineTrigger)
      .field("seedingMachineCutScene", &CheckPointManager::seedingMachineCutScene)
      .field("seedingMachineCutSceneTime", &CheckPointManager::seedingMachineCutSceneTime)
      .field("enableSeedFillAfterCutScene", &CheckPointManager::enableSeedFillAfterCutScene)
      .field("playerSpawnAfterSeedingCutScene", &CheckPointManager::playerSpawnAfterSeedingCutScene)
      .field("nextObjective", &CheckPointManager::nextObjective)
      .method("AfterSeedFillingCutScene", &CheckPointManager::AfterSeedFillingCutScene)
      .method("AfterCutScene", &CheckPointManager::AfterCutScene)
      .method("CheckForEnablingTools", &CheckPointManager::CheckForEnablingTools);
}

}  // namespace farm

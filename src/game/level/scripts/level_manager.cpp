/*
 * Prepares a level in onStart and leaves the timed parts to delayed calls: AfterFirstCutScene
 * hands over from the cut scene to play, and StartRainAfterTime brings the rain. Both use the
 * controller reference that onStart stores first. SetGrassLogsPosition stands apart from this
 * sequence and is called by GrassCuttingEventTrigger, which shares the log counter with it. The
 * static instance is how other scripts find the running level.
 */
#include "game/level/scripts/level_manager.h"

#include <stdexcept>
#include <string>

#include "game/level/game_manager.h"
#include "game/level/scripts/attached_tractor_tools.h"
#include "game/level/scripts/player_collisions_detector.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/media/media.h"
#include "platform/media/sky.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

Ref<LevelManager> LevelManager::instance;

namespace {
// Below this much memory the rain-drop camera effect costs too much; those
// devices get the rain alone.
constexpr int kRainCameraEffectMinMemoryMB = 4096;
constexpr float kCameraDistanceWithGrassCutter = 0.96f;
constexpr float kCameraDistanceWithTrolley = 0.9f;
}  // namespace

void LevelManager::onCreate() {
  // GrassCuttingEventTrigger reads the instance in its own onStart, so registering later than
  // creation could leave it without a level.
  if (!instance) instance = this;
}

void LevelManager::onStart() {
  gameManager = GameManager::instance;
  GameManager& gm = *gameManager;
  if (Object* cutScene = startCutScene.get()) {
    // The opening cut scene holds the vehicle, its controls, camera and countdown.
    cutScene->setActive(true);
    // What is switched off in this branch has to be switched on again in AfterFirstCutScene; keep
    // the two lists in step.
    gm.vehicleCanvas->setActive(false);
    gm.vehicleCamera->object().setActive(false);
    invoke("AfterFirstCutScene", cutSceneTime);
    gm.currentPlayerOperatedVehicle->setActive(false);
  } else {
    // Without a cut scene the countdown resumes here; with one, AfterFirstCutScene resumes it, so
    // play time does not run during the scene.
    gm.ResumeTimer();
  }
  if (SkyMaterial* sky = skyBoxForThisLevel.get()) engine().sky().material = sky;
  if (Object* clouds = cloudParticlesForThisLevel.get()) clouds->setActive(true);
  // The delay counts from the level's start, not from the end of the cut scene: with a
  // startRainAfter of 3 and a cutSceneTime of 5, the rain begins 2 s before the scene ends.
  if (rainParticlesForThisLevel) invoke("StartRainAfterTime", startRainAfter);
  // The trolley's camera distance wins when both tools are fitted.
  if (needGrassCuttingMachineAtStart) {
    // AttachedTractorTools::instance has to be set before this hook runs when either tool flag is
    // on.
    AttachedTractorTools::instance->grassCuttingMachine->setActive(true);
    gm.vehicleCamera->distance = kCameraDistanceWithGrassCutter;
  }
  if (needTrolleyAtStart) {
    AttachedTractorTools::instance->tractorTrolley->setActive(true);
    gm.vehicleCamera->distance = kCameraDistanceWithTrolley;
  }
  if (isSacksCollectPanelLevel) gm.EnableSackCollectedBar();
  if (isFertilizerCollectPanel) gm.EnableFertilizerCollectPanel();
}

void LevelManager::AfterFirstCutScene() {
  GameManager& gm = *gameManager;
  // The delayed call is scheduled only when startCutScene is set, which is why it is used here
  // without a check.
  startCutScene->setActive(false);
  gm.currentPlayerOperatedVehicle->setActive(true);
  gm.vehicleCanvas->setActive(true);
  gm.vehicleCamera->object().setActive(true);
  gm.ResumeTimer();
}

void LevelManager::StartRainAfterTime() {
  // Shown ahead of the memory check, so a device that stops at the next line still gets its rain.
  rainParticlesForThisLevel->setActive(true);
  // The limit itself passes: 4096 MB gets the camera effect, 4095 MB does not.
  if (engine().device().systemMemoryMB < kRainCameraEffectMinMemoryMB) return;
  // Looked up when the rain starts rather than at level start, so the effect goes to the vehicle
  // driven at that moment.
  Object& vehicle = *gameManager->currentPlayerOperatedVehicle;
  auto* detector = vehicle.get<PlayerCollisionsDetector>();
  // A vehicle without the detector is a set-up error, and the message gives its path so that it
  // can be found in the scene.
  if (!detector)
    throw std::runtime_error("LevelManager: the vehicle '" + vehicle.path() +
                             "' has no PlayerCollisionsDetector for the rain-drop camera effect");
  detector->thisPlayersCamera->setEnabled(true);
}

void LevelManager::SetGrassLogsPosition(Object& placement) {
  const int i = currentGrassLogNumber;
  // The negative test comes first because a negative int cast to size_t would turn into a huge
  // number. With 3 logs, 0 to 2 pass and 3 is reported.
  if (i < 0 || static_cast<size_t>(i) >= allGrassLogs.size()) {
    // More drops than logs is a content fault: say so and leave the field as it is.
    engine().log().error("LevelManager: no grass log " + std::to_string(i) + " to drop on '" + object().path() +
                         "': allGrassLogs holds " + std::to_string(allGrassLogs.size()) +
                         "; add logs for every drop of the level");
    return;
  }
  Object& log = *allGrassLogs[static_cast<size_t>(i)];
  // Logs may wait hidden in the level until their turn, so the chosen one is shown as it is
  // placed.
  log.setActive(true);
  log.setPositionAndRotation(placement.position(), placement.rotation());
  // Off the tractor, so the log stays where it was dropped.
  log.detach();
}

void LevelManager::bind() {
  Bind<LevelManager>("LevelManager")
      .field("skyBoxForThisLevel", &LevelManager::skyBoxForThisLevel)
      .field("cloudParticlesForThisLevel", &LevelManager::cloudParticlesForThisLevel)
      .field("rainParticlesForThisLevel", &LevelManager::rainParticlesForThisLevel)
      .field("startRainAfter", &LevelManager::startRainAfter)
      .field("allGrassLogs", &LevelManager::allGrassLogs)
      .field("currentGrassLogNumber", &LevelManager::currentGrassLogNumber)
      .field("isSacksCollectPanelLevel", &LevelManager::isSacksCollectPanelLevel)
      .field("isFertilizerCollectPanel", &LevelManager::isFertilizerCollectPanel)
      .field("gameManager", &LevelManager::gameManager)
      .field("needGrassCuttingMachineAtStart", &LevelManager::needGrassCuttingMachineAtStart)
      .field("needTrolleyAtStart", &LevelManager::needTrolleyAtStart)
      .field("startCutScene", &LevelManager::startCutScene)
      .field("cutSceneTime", &LevelManager::cutSceneTime)
      .field("finshPointForLevel", &LevelManager::finshPointForLevel)
      .method("SetGrassLogsPosition", &LevelManager::SetGrassLogsPosition)
      .method("AfterFirstCutScene", &LevelManager::AfterFirstCutScene)
      .method("StartRainAfterTime", &LevelManager::StartRainAfterTime)
      .instance(&LevelManager::instance);
}

}  // namespace farm

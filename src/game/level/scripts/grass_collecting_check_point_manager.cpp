/*
 * Works in two steps around a screen fade: the player's entry stops the vehicle, starts the fade
 * and hides the vehicle canvas, and the delayed OffItems fits the machine and gives control back.
 * Both steps use the controller reference stored by onStart, so that hook has to run before the
 * first trigger event.
 */
#include "game/level/scripts/grass_collecting_check_point_manager.h"

#include "game/level/game_manager.h"
#include "game/level/scripts/attached_tractor_tools.h"
#include "game/level/scripts/object_tags.h"
#include "game/level/scripts/script_support.h"

namespace farm {

namespace {
constexpr double kFitDelay = 1.0;  // with the in-game fader's default length
}  // namespace

void GrassCollectingCheckPointManager::onStart() { gameManager = GameManager::instance; }

void GrassCollectingCheckPointManager::onTriggerEnter(Object& other) {
  if (!other.compareTag(tags::kPlayer)) return;
  GameManager& gm = *gameManager;
  gm.StopPlayer();
  gm.ShowFaderInGame();
  gm.VehicleCanvasStatus(false);
  // The wait lets the fade cover the screen before the machine appears and the vehicle jumps to
  // its new place.
  invoke("OffItems", kFitDelay);
}

void GrassCollectingCheckPointManager::OffItems() {
  try {
    if (AttachedTractorTools* tools = AttachedTractorTools::instance.get()) {
      GameManager& gm = *gameManager;
      tools->grassCollectingMachine->setActive(true);
      objectToEnable->setActive(true);
      gm.ResumePlayer();
      gm.VehicleCanvasStatus(true);
      gm.SetCameraForGrassPickerMachine();
      scripts::placeAt(*gm.currentPlayerOperatedVehicle, *spawnPointAfterPickUp);
      gm.OffControllsForGrassCuttingMachine();
    }
  } catch (...) {
    // The checkpoint fires once, whatever went wrong above.
    object().setActive(false);
    // Rethrown after the hiding, so the error still reaches the caller.
    throw;
  }
  object().setActive(false);
}

void GrassCollectingCheckPointManager::bind() {
  Bind<GrassCollectingCheckPointManager>("GrassCollectingCheckPointManager")
      .field("spawnPointAfterPickUp", &GrassCollectingCheckPointManager::spawnPointAfterPickUp)
      .field("gameManager", &GrassCollectingCheckPointManager::gameManager)
      .field("objectToEnable", &GrassCollectingCheckPointManager::objectToEnable)
      .method("OffItems", &GrassCollectingCheckPointManager::OffItems);
}

}  // namespace farm

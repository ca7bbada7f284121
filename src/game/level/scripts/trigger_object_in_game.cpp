#include "game/level/scripts/trigger_object_in_game.h"

#include "game/level/game_manager.h"
#include "platform/core/engine.h"

namespace farm {

void TriggerObjectInGame::onStart() { gameManager = GameManager::instance; }

void TriggerObjectInGame::EnablePanel() {
  GameManager::instance->ShowTriggerPanel();
  // The level's designers watch for this line to see the event arrive.
  engine().log().error("Call Recieved");
}

void TriggerObjectInGame::bind() {
  Bind<TriggerObjectInGame>("TriggerObjectInGame")
      .field("gameManager", &TriggerObjectInGame::gameManager)
      .method("EnablePanel", &TriggerObjectInGame::EnablePanel);
}

}  // namespace farm

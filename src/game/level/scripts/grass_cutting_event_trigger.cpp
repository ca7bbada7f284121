/*
 * Passes each drop to the level set-up, which owns both the list of logs and the counter that
 * picks the next one.
 */
#include "game/level/scripts/grass_cutting_event_trigger.h"

#include "game/level/scripts/level_manager.h"

namespace farm {

void GrassCuttingEventTrigger::onStart() {
  // With no level set-up registered, levelManager keeps whatever it already holds.
  if (LevelManager::instance) levelManager = LevelManager::instance;
}

void GrassCuttingEventTrigger::DropGrassLog() {
  LevelManager* level = levelManager.get();
  if (!level) return;
  level->SetGrassLogsPosition(*spawnPointForGrassLogs);
  // Advanced after the placing, which reads this number: at 0, log 0 is dropped and the next call
  // takes log 1.
  level->currentGrassLogNumber += 1;
}

void GrassCuttingEventTrigger::bind() {
  Bind<GrassCuttingEventTrigger>("GrassCuttingEventTrigger")
      .field("levelManager", &GrassCuttingEventTrigger::levelManager)
      .field("spawnPointForGrassLogs", &GrassCuttingEventTrigger::spawnPointForGrassLogs)
      .method("DropGrassLog", &GrassCuttingEventTrigger::DropGrassLog);
}

}  // namespace farm

#include "game/level/game_manager.h"
#include "game/register.h"

namespace farm {

void registerLevelTypes() { GameManager::bind(); }

}  // namespace farm

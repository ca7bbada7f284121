/*
 * Registers the menu controller's type by running its bind function.
 */
#include "game/menu/main_menu_manager.h"
#include "game/register.h"

namespace farm {

void registerMenuTypes() { MainMenuManager::bind(); }

}  // namespace farm

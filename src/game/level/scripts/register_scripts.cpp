#include "game/register.h"

namespace farm {
void registerLevelScriptTypes() {}
}  // namespace farm

#include "game/register.h"

namespace farm {
void registerLevelTypes() {}
}  // namespace farm

#include "game/register.h"

namespace farm {
void registerMenuTypes() {}
}  // namespace farm

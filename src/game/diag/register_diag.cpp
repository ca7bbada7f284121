#include "game/register.h"

namespace farm {
void registerDiagTypes() {}
}  // namespace farm

#include "game/register.h"

namespace farm {
void registerShellTypes() {}
}  // namespace farm

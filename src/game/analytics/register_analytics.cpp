#include "game/register.h"

namespace farm {
void registerAnalyticsTypes() {}
}  // namespace farm

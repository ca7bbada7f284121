#include "game/register.h"

namespace farm {
void registerAdsTypes() {}
}  // namespace farm

#include "game/register.h"

namespace farm {
void registerVehiclesTypes() {}
}  // namespace farm

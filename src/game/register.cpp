// Every game class, listed explicitly: each bind() names its fields and its
// method table for scenes, delayed calls and scenarios.
#include "game/register.h"

namespace farm {

void registerGameTypes() {
}

}  // namespace farm

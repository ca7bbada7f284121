// Registers every game class with the type registry.
#pragma once

namespace farm {
void registerGameTypes();
}

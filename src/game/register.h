// Registers every game class with the type registry. Each subsystem lists its
// classes in its own register_<subsystem>.cpp.
#pragma once

namespace farm {
void registerGameTypes();  // all of them, once per process

void registerShellTypes();
void registerLevelTypes();
void registerLevelScriptTypes();
void registerVehiclesTypes();
void registerMenuTypes();
void registerAdsTypes();
void registerAnalyticsTypes();
void registerDiagTypes();
void registerPresentationTypes();
}  // namespace farm

/*
 * Passes the registration of the analytics types on to AnalyticsManager::bind.
 */
#include "game/analytics/analytics_manager.h"
#include "game/register.h"

namespace farm {
void registerAnalyticsTypes() { AnalyticsManager::bind(); }
}  // namespace farm

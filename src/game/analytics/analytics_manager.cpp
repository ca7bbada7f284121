#include "game/analytics/analytics_manager.h"

namespace farm {

Ref<AnalyticsManager> AnalyticsManager::instance;

void AnalyticsManager::CustomAnalytics(std::string eventName) { (void)eventName; }

void AnalyticsManager::bind() {
  Bind<AnalyticsManager>("AnalyticsManager").method("CustomAnalytics", &AnalyticsManager::CustomAnalytics);
}

}  // namespace farm

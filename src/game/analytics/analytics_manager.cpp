/*
 * Checks the analytics SDK's dependencies at start and passes event names on to it. onCreate
 * publishes the object through the shared instance, by which other code reaches CustomAnalytics.
 */
#include "game/analytics/analytics_manager.h"

#include <exception>

#include "platform/analytics_sdk/analytics.h"
#include "platform/core/engine.h"

namespace farm {

Ref<AnalyticsManager> AnalyticsManager::instance;

void AnalyticsManager::onCreate() {
  instance = this;
  object().keepAcrossLoads();
}

void AnalyticsManager::onStart() {
  // The outcome only reaches the log: events are sent either way.
  Engine* e = &engine();
  // The callback captures the engine pointer and not the manager, so the late result does not
  // depend on this object.
  analytics::checkAndFixDependenciesAsync(*e, [e](analytics::DependencyStatus status) {
    if (status == analytics::DependencyStatus::Available)
      e->log().info("The analytics package is correctly configured");
    else
      e->log().error(std::string("Could not resolve all analytics package dependencies: ") +
                     analytics::dependencyStatusName(status));
  });
}

void AnalyticsManager::CustomAnalytics(std::string sentString) {
  try {
    analytics::logEvent(engine(), sentString);
  } catch (const std::exception&) {
    // A std::exception from the send ends here, so it cannot interrupt the caller's game flow.
    engine().log().error("String Not Sent");
  }
}

void AnalyticsManager::bind() {
  Bind<AnalyticsManager>("AnalyticsManager")
      .instance(&AnalyticsManager::instance)
      .method("CustomAnalytics", &AnalyticsManager::CustomAnalytics);
}

}  // namespace farm

// The analytics SDK as the game calls it: an asynchronous check of the SDK's
// dependencies and logging of an event by name. Served by the stand-in of
// analytics_service.h.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>

namespace farm {

class Engine;

namespace analytics {

// An error raised inside an SDK call.
class AnalyticsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdaterequired,
  UnavailableUpdating,
  UnavailableOther,
};
const char* dependencyStatusName(DependencyStatus s);

// Checks (and where it can, fixes) what the SDK needs, on a worker thread. The
// completion reaches the game on the main thread two frames later, inside the
// engine guard, whatever the worker took.
void checkAndFixDependenciesAsync(Engine& e, std::function<void(DependencyStatus)> onComplete);

// Logs one event without parameters. Names are 1 to 40 letters, digits and
// underscores, starting with a letter. Raises AnalyticsError for a bad name or
// when the event cannot be kept.
void logEvent(Engine& e, const std::string& name);

}  // namespace analytics
}  // namespace farm
